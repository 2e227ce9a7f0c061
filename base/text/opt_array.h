// ovra::OptArray, the array of optional values: an ordered, growable sequence whose elements
// are each null (an empty optional) or a value. It is the stored value of array fields.
//
//   ovra::OptArray<long> a;
//   a.push_back(5L);
//   a.push_back(boost::none);  // a null element
#pragma once

#include <boost/optional/optional.hpp>
#include <vector>

namespace ovra {

template <class T>
class OptArray : public std::vector<boost::optional<T>> {
public:
    using std::vector<boost::optional<T>>::vector;
};

}  // namespace ovra
