// Windows' screen-saver arguments as rays.scr and rays.exe read them, and
// the pointer's slack before a move ends the full-screen saver.
#include "window/win32/saver_pointer.h"
#include "window/win32/screen_saver_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using runtime::SaverRequest;
using runtime::WindowTarget;
using Action = SaverRequest::Action;

// Passing true reads the arguments as rays.scr does; with false, as at 704, an empty list means
// the program in its own window rather than settings.
SaverRequest saver(std::vector<std::string_view> args) { return runtime::interpret_saver_arguments(args, true); }

TEST(ScreenSaverArguments, RunFullScreenOrInTheGivenWindowInEitherCaseAndSpelling) {
    // Slash or dash, upper or lower case, all mean the same full-screen run.
    for (const std::vector<std::string_view>& args : {std::vector<std::string_view>{"/s"}, {"/S"}, {"-s"}}) {
        const SaverRequest request = saver(args);
        EXPECT_EQ(request.action, Action::kRun) << args[0];
        EXPECT_EQ(request.target.kind, WindowTarget::Kind::kFullScreenWindow) << args[0];
    }
    // The window handle may follow as its own argument or after a colon, and is read as the
    // decimal number 1234.
    for (const std::vector<std::string_view>& args :
         {std::vector<std::string_view>{"/p", "1234"}, {"/P:1234"}, {"-p", "1234"}, {"/p:1234"}}) {
        const SaverRequest request = saver(args);
        EXPECT_EQ(request.action, Action::kRun) << args[0];
        EXPECT_EQ(request.target.kind, WindowTarget::Kind::kGivenWindow) << args[0];
        EXPECT_EQ(request.target.window, 1234u) << args[0];
    }
}

TEST(ScreenSaverArguments, SettingsPasswordAndNoArgumentTellTheScreenSaverFromTheProgram) {
    // No argument at all opens the settings, as /c does.
    EXPECT_EQ(saver({}).action, Action::kConfigure);
    // Without a handle the settings have no owner, shown as 0.
    EXPECT_EQ(saver({"/c"}).owner, 0u);
    EXPECT_EQ(saver({"/C:5678"}).owner, 5678u);
    EXPECT_EQ(saver({"/c", "5678"}).action, Action::kConfigure);
    EXPECT_EQ(saver({"/c", "5678"}).owner, 5678u);
    // /a with its handle is accepted but asks for nothing to be done.
    EXPECT_EQ(saver({"/a", "99"}).action, Action::kNothing);
    // rays.exe with no argument is the program in its own window.
    const SaverRequest program = runtime::interpret_saver_arguments({}, false);
    EXPECT_EQ(program.action, Action::kRun);
    EXPECT_EQ(program.target.kind, WindowTarget::Kind::kOwnWindow);
}

TEST(ScreenSaverArguments, RefusesWhatItCannotFollowSayingWhat) {
    // Quoted back at most 60 characters long, cut between characters.
    const std::string digits(10'000, '7'), sixty(60, '7');
    // One slash and then 100 two-byte é, 201 bytes in all.
    std::string accented = "/";
    for (int i = 0; i < 100; ++i) accented += "\xc3\xa9"; // é
    // Sixty characters are the slash and 59 é, so 1 + 59 * 2 = 119 bytes; the cut never splits an
    // é.
    const std::string accented_quoted = accented.substr(0, 1 + 59 * 2);
    const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases = {
        {{"/p"}, "/p needs the window to show the preview in"},
        {{"/p", "abc"}, "'abc' is not a window handle"},
        {{"/p:0"}, "'0' is not a window handle"},
        {{"/p", "99999999999999999999999"}, "'99999999999999999999999' is not a window handle"},
        {{"/p", digits}, "'" + sixty + "...' is not a window handle"},
        {{"/p", sixty}, "'" + sixty + "' is not a window handle"},
        {{accented}, "unknown option '" + accented_quoted + "...'"},
        {{"/s", "12"}, "/s takes no window"},
        {{"/x"}, "unknown option '/x'"},
        {{"/sx"}, "unknown option '/sx'"},
        {{"/p", "12", "13"}, "unexpected argument '13'"},
        {{"s"}, "unexpected argument 's'"},
        {{"/"}, "unexpected argument '/'"},
    };
    // Each case must be refused, and the message must match exactly, so it says what was wrong.
    for (const auto& [args, why] : cases) {
        const SaverRequest request = saver(args);
        EXPECT_EQ(request.action, Action::kRefuse) << why;
        EXPECT_EQ(request.refusal, why);
    }
}

TEST(SaverPointer, OnlyAMoveBeyondTheSlackFromWhereItWasFirstSeenEndsIt) {
    runtime::SaverPointer pointer;
    // The first move sets the point that later moves are measured from.
    EXPECT_FALSE(pointer.moved_away(500, 500)); // the move Windows sends as the window appears
    // Four away on each axis is still inside the slack.
    EXPECT_FALSE(pointer.moved_away(504, 496));
    EXPECT_FALSE(pointer.moved_away(500, 500));
    // Five away on one axis alone is enough to end the saver, whichever axis it is.
    EXPECT_TRUE(pointer.moved_away(505, 500));
    EXPECT_TRUE(pointer.moved_away(500, 495));
}

} // namespace
