# ovra_precompile_common_headers(<targets...>)
# Most of the compile time of a library file goes to parsing the standard headers that nearly
# every file includes through ours; each target named parses them once, into a precompiled
# header. Our own headers and the heavier Boost ones stay out: a header that large took longer
# to load in each file than it saved.
function(ovra_precompile_common_headers)
    set(headers
        <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <functional> <istream>
        <limits> <locale> <map> <memory> <mutex> <optional> <ostream> <sstream> <string>
        <string_view> <tuple> <type_traits> <unordered_map> <utility> <vector>
        <boost/optional.hpp>)
    foreach(target ${ARGN})
        target_precompile_headers(${target} PRIVATE ${headers})
    endforeach()
endfunction()
