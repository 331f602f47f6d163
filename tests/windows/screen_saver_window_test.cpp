// The screen saver's rules where Wine cannot show them (saver_test.sh shows
// the rest): Wine never sends WM_DPICHANGED, and whether a window coming up
// over another is first told it is inactive is the system's affair.
#include "window/win32/screen_saver_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using runtime::SaverAnswer;

struct Step {
    UINT message;
    WPARAM wparam;
    SaverAnswer answer;
};

TEST(ScreenSaverRules, ActivationOnlyEndsItOnceHadAndANewResolutionIsDrawnInPlace) {
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"coming up over another window",
         {{WM_NCACTIVATE, FALSE, SaverAnswer::kWindow},
          {WM_ACTIVATE, WA_INACTIVE, SaverAnswer::kWindow},
          {WM_ACTIVATEAPP, FALSE, SaverAnswer::kWindow},
          {WM_ACTIVATE, WA_CLICKACTIVE, SaverAnswer::kWindow},
          {WM_NCACTIVATE, FALSE, SaverAnswer::kEnd}}},
        {"a new resolution", {{0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(144, 144), SaverAnswer::kResolution}}},
    };
    for (const auto& [what, steps] : cases) {
        runtime::SaverRules saver(false);
        for (const Step& step : steps)
            EXPECT_EQ(saver.answer(step.message, step.wparam, 0), step.answer) << what << ", 0x" << std::hex
                                                                               << step.message;
    }
}

} // namespace
