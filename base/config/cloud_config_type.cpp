/*
 * Converts plain numbers to parameter kinds, and kinds to single mask bits.
 */
#include "base/config/cloud_config_type.h"

namespace ovra {

// Numbers in the gaps, such as 10 or 98, become CloudText, so no value outside the enumerators
// leaves here. 4 and 666 pass unchanged.
CloudConfigType ToCloudConfigType(int value) {
    if ((value >= 0 && value <= 9) || (value >= 99 && value <= 103) || value == 666)
        return static_cast<CloudConfigType>(value);
    return CloudText;
}

uint64_t CloudConfigType2Bit(CloudConfigType type) {
    switch (type) {
        case CloudText:
            return 1;
        case CloudNumber:
            return 2;
        case CloudBool:
            return 4;
        case CloudPassword:
            return 8;
        case CloudText5:
            return 16;
        case CloudText6:
            return 32;
        case CloudDateTime:
            return 64;
        case CloudDate:
            return 128;
        case CloudTime:
            return 256;
        case CloudHashTable:
            return 512;
        case CloudTextArray:
            return 1024;
        case CloudIntArray:
            return 2048;
        case CloudPasswordMap:
            return 4096;
        case CloudCluster:
            return 8192;
        // CloudRefused and CloudUntyped end up here; having no bit, they match no mask.
        default:
            return 0;
    }
}

}  // namespace ovra
