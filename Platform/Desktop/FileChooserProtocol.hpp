#pragma once
#include <string_view>

// What the app and its file chooser program (FileChooser/main.cpp) say to each other. The chooser takes its
// options as "key=value" arguments, each value's bytes as they are. On its standard output it writes records,
// each "key=value" ended by a NUL (a file name may hold any other byte): the dialog's window once shown, then
// every file chosen, and then it exits. A raise line on its standard input brings the dialog to the front; the
// end of its input (the app went) closes it unanswered.
namespace tarnwick::platform::desktop::fileChooser {

constexpr const char* programName = "TarnwickFileChooser";

constexpr std::string_view title = "title";
constexpr std::string_view prompt = "prompt";
constexpr std::string_view folder = "folder";
// One of the three modes below; a file without it.
constexpr std::string_view mode = "mode";
constexpr std::string_view oneFile = "file";
constexpr std::string_view files = "files";
constexpr std::string_view folders = "folders";
// Present: no folder can be made from the dialog.
constexpr std::string_view readOnly = "read-only";
// One glob pattern of the files that may be chosen; repeated.
constexpr std::string_view pattern = "pattern";

constexpr std::string_view window = "window";
constexpr std::string_view chosen = "chosen";

constexpr std::string_view raiseLine = "raise\n";

}
