#pragma once

namespace qhfb {

// The desktop program: `qinghe-fenban [task file]`, or `qinghe-fenban --screenshots DIR` to save
// pictures of the windows over a generated demo task (also at scale factor 2); `--help` and
// `--version` print and end without a window.
int runApplication(int argc, char** argv);

}  // namespace qhfb
