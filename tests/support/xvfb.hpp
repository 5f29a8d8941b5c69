#pragma once

// A private virtual X display for one test process: starts Xvfb on a free display number,
// points DISPLAY at it, and stops it again. Tests that need X create one per test suite.

#include <string>

namespace tarvo::test {

struct XvfbOptions {
    int width = 1280;
    int height = 800;
    int depth = 24;
    std::string fbdir;  // when set, Xvfb also writes its frame buffer to fbdir/Xvfb_screen0
};

class Xvfb {
public:
    explicit Xvfb(const XvfbOptions& options = {});
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string& display() const { return display_; }  // ":N"

    // Runs a shell command with DISPLAY set to this display; returns its exit status.
    int run(const std::string& command) const;

private:
    int pid_ = -1;
    std::string display_;
    std::string previous_display_;
    bool had_previous_display_ = false;
};

}  // namespace tarvo::test
