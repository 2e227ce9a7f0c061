// Refuses a compile in an older C++ than C++20 at once, ahead of every other header's first
// line that older C++ cannot read. Included first by every header of the libraries, through
// base/process/program_exit_step.h, or directly by the headers that need no library to link
// (base/config/library_version.h).
#pragma once

#if __cplusplus < 202002L
#error "The Ovra libraries' headers need C++20: compile with -std=c++20."
#endif
