#include "base/records/cursor.h"

namespace ovra {

unsigned long ICursor::RewindUntil(unsigned long n) {
    if (n == 0) return 0;
    while (Next()) {
    }
    return 0;
}

}  // namespace ovra
