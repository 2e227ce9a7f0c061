// The name under which the deploy querier knows the installed application.
#pragma once

#include <string>

namespace ovra::zenkard {

class GetAppIdentifier {
public:
    // Always "kvetadmin".
    std::string Do() const;
};

}  // namespace ovra::zenkard
