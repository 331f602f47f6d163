// The screen saver's rules, message by message, as DefScreenSaverProc's
// table gives them; among them what Wine never sends (WM_DPICHANGED) or
// sends its own way (activation).
#include "window/win32/screen_saver_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using runtime::SaverAnswer;
using runtime::SaverRules;

struct Step {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    SaverAnswer answer;
};

// Each case is a run of messages to one new saver, in order.
void expect_answers(bool preview, const std::vector<Step>& steps, const char* what) {
    SaverRules saver(preview);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        EXPECT_EQ(saver.answer(step.message, step.wparam, step.lparam), step.answer)
            << what << ", message " << i << " (0x" << std::hex << step.message << ")";
    }
}

TEST(ScreenSaverRules, FullScreenEndsOnInputAndOnLosingTheActivationItHad) {
    const LPARAM at_100 = MAKELPARAM(100, 100);
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"coming up over another window",
         {{WM_NCACTIVATE, FALSE, 0, SaverAnswer::kWindow},
          {WM_ACTIVATE, WA_INACTIVE, 0, SaverAnswer::kWindow},
          {WM_ACTIVATEAPP, FALSE, 0, SaverAnswer::kWindow},
          {WM_ACTIVATEAPP, TRUE, 0, SaverAnswer::kWindow},
          {WM_ACTIVATE, WA_ACTIVE, 0, SaverAnswer::kWindow},
          {WM_ACTIVATEAPP, FALSE, 0, SaverAnswer::kEnd}}},
        {"another window of the program takes the keys",
         {{WM_ACTIVATE, WA_CLICKACTIVE, 0, SaverAnswer::kWindow}, {WM_ACTIVATE, WA_INACTIVE, 0, SaverAnswer::kEnd}}},
        {"the frame drawn inactive",
         {{WM_NCACTIVATE, TRUE, 0, SaverAnswer::kWindow}, {WM_NCACTIVATE, FALSE, 0, SaverAnswer::kEnd}}},
        {"a key", {{WM_KEYDOWN, VK_SPACE, 0, SaverAnswer::kEnd}}},
        {"alt and a key", {{WM_SYSKEYDOWN, VK_F4, 0, SaverAnswer::kEnd}}},
        {"a button",
         {{WM_LBUTTONDOWN, 0, 0, SaverAnswer::kEnd},
          {WM_RBUTTONDOWN, 0, 0, SaverAnswer::kEnd},
          {WM_MBUTTONDOWN, 0, 0, SaverAnswer::kEnd},
          {WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON2), 0, SaverAnswer::kEnd}}},
        {"the wheel", {{WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0, SaverAnswer::kEnd}}},
        {"the wheel sideways", {{WM_MOUSEHWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0, SaverAnswer::kEnd}}},
        {"a nudge, then a move",
         {{WM_MOUSEMOVE, 0, at_100, SaverAnswer::kRefuse},
          {WM_MOUSEMOVE, 0, MAKELPARAM(103, 97), SaverAnswer::kRefuse},
          {WM_MOUSEMOVE, 0, MAKELPARAM(120, 100), SaverAnswer::kEnd}}},
        {"the system's commands",
         {{WM_SYSCOMMAND, SC_SCREENSAVE, 0, SaverAnswer::kRefuse},
          {WM_SYSCOMMAND, SC_CLOSE, 0, SaverAnswer::kRefuse},
          {WM_SYSCOMMAND, SC_CLOSE | 2, 0, SaverAnswer::kRefuse},
          {WM_SYSCOMMAND, SC_KEYMENU, ' ', SaverAnswer::kWindow}}},
        {"no pointer", {{WM_SETCURSOR, 0, HTCLIENT, SaverAnswer::kHideCursor}}},
        {"displays and resolutions that change",
         {{WM_DISPLAYCHANGE, 32, MAKELPARAM(3840, 1080), SaverAnswer::kCoverScreen},
          {0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(144, 144), 0, SaverAnswer::kResolution}}},
        {"the window's own", {{WM_PAINT, 0, 0, SaverAnswer::kWindow}, {WM_SIZE, 0, 0, SaverAnswer::kWindow}}},
    };
    for (const auto& [what, steps] : cases) expect_answers(false, steps, what);
}

TEST(ScreenSaverRules, ThePreviewTakesNoInput) {
    expect_answers(true,
                   {{WM_RBUTTONDOWN, 0, 0, SaverAnswer::kDefault},
                    {WM_LBUTTONDOWN, 0, 0, SaverAnswer::kDefault},
                    {WM_MOUSEWHEEL, 0, 0, SaverAnswer::kDefault},
                    {WM_MOUSEMOVE, 0, MAKELPARAM(90, 90), SaverAnswer::kDefault},
                    {WM_KEYDOWN, VK_ESCAPE, 0, SaverAnswer::kDefault},
                    {WM_ACTIVATEAPP, FALSE, 0, SaverAnswer::kWindow},
                    {WM_SYSCOMMAND, SC_CLOSE, 0, SaverAnswer::kRefuse},
                    {WM_PAINT, 0, 0, SaverAnswer::kWindow}},
                   "the preview");
}

} // namespace
