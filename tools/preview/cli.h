// zuvo-preview's entry: the command line in, an exit status out.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace preview {

// The arguments after the program's name. Returns 0 when done, 1 when the
// run or an output failed, 2 for bad options or input and 128 + N when
// signal N stopped it, with one line on `err` naming the problem.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace preview
