// The declared kind of a configuration parameter (ovra::CloudConfigType) and the parameter
// set, the form in which changes reach the configuration store.
//
//   #include "base/config/config.h"
//   ovra::ParameterSet set;
//   set[L"Ядро.Логирование.Уровень"] = {L"расширенный", ovra::CloudUntyped};
//   ovra::FillConfig(set, true);
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "base/process/program_exit_step.h"

namespace ovra {

// 0, 3, 5 and 6 hold text (3 is secret text), 1 a number, 2 a boolean word, 7 a date and
// time, 8 a date, 9 a time of day, 99 any JSON value, 100 a text array, 101 an integer array,
// 102 a password map, 103 a cluster description; 666 is a parameter set at run time, whose
// kind is recognised from its text. 4 is refused for any non-empty text.
enum CloudConfigType : int32_t {
    CloudText = 0,
    CloudNumber = 1,
    CloudBool = 2,
    CloudPassword = 3,
    CloudRefused = 4,
    CloudText5 = 5,
    CloudText6 = 6,
    CloudDateTime = 7,
    CloudDate = 8,
    CloudTime = 9,
    CloudHashTable = 99,
    CloudTextArray = 100,
    CloudIntArray = 101,
    CloudPasswordMap = 102,
    CloudCluster = 103,
    CloudUntyped = 666,
};

// The value itself when it is one of the kinds above, else 0.
CloudConfigType ToCloudConfigType(int value);

// The bit that stands for a kind in the type masks of the password filters: 1 << n for
// 0..3, then one bit further per kind, skipping 4 (5 is 16, 103 is 8192); 0 for 4 and 666.
uint64_t CloudConfigType2Bit(CloudConfigType type);

// Parameter name to (value text, declared kind), in name order.
using ParameterSet = std::map<std::wstring, std::tuple<std::wstring, CloudConfigType>>;

}  // namespace ovra
