/*
 * Pins down how desktop entry files become launchable applications. The first tests take single
 * steps on text in memory: parsing an entry, choosing its localised name, deriving its id and
 * splitting its Exec line into arguments. The index tests then write real files below HOME and
 * check how entries from several folders combine, when a refresh notices changes, and how a
 * window's class leads back to an entry. HOME must be set and writable, since the folders are
 * created there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Platform/Desktop/DesktopEntry.hpp"

namespace tarnwick::platform::desktop {

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders and replaces an existing file's text.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// The name, icon and path are fixed so that the field codes %c, %i and %k have known expansions in
// the cases below.
DesktopEntry withExec(std::string exec) {
    DesktopEntry e;
    e.name = "Editor";
    e.icon = "editor";
    e.path = "/usr/share/applications/org.example.Editor.desktop";
    e.exec = std::move(exec);
    return e;
}

}

TEST(DesktopEntry, ReadsTheEntryGroupWithEscapesAndTheBestLocalisedName) {
    const auto e = parseDesktopEntry("# comment\n"
                                     "[Desktop Entry]\n"
                                     "Type=Application\n"
                                     "Name=Editor\n"
                                     "Name[de]=Bearbeiter\n"
                                     "Name[de_AT]=Editor (AT)\n"
                                     "Name[fr]=Éditeur\n"
                                     "Exec = editor --title=A\\sB %U\n"
                                     "StartupWMClass=ExampleEditor\n"
                                     "Icon=org.example.Editor\n"
                                     "NoDisplay=true\n"
                                     "Path=/srv/work\n"
                                     "[Desktop Action New]\n"
                                     "Name=Not this one\n"
                                     "Exec=other\n",
                                     { "de_DE", "de" });
    ASSERT_TRUE(e);
    // The candidates are tried in order: de_DE has no name in the file, so de wins. Name[de_AT]
    // shares the language but is not a candidate.
    EXPECT_EQ(e->name, "Bearbeiter");
    // The blanks around the equals sign are dropped and the file's \s escape becomes a space. The
    // Exec of the later action group must not replace this one.
    EXPECT_EQ(e->exec, "editor --title=A B %U");
    EXPECT_EQ(e->startupWMClass, "ExampleEditor");
    EXPECT_EQ(e->icon, "org.example.Editor");
    EXPECT_EQ(e->workingDirectory, "/srv/work");
    EXPECT_TRUE(e->noDisplay);
    // With no candidates the plain Name is taken, whatever translations exist.
    EXPECT_EQ(parseDesktopEntry("[Desktop Entry]\nType=Application\nName=Editor\nName[fr]=Éditeur\n", {})->name, "Editor");
}

TEST(DesktopEntry, OnlyVisibleApplicationsWithANameAreEntries) {
    // The texts fail for different reasons: wrong type, hidden, no name, wrong group and no
    // content. NoDisplay is not among them; the test above shows that such an entry is still
    // parsed and flagged.
    for (const char* text : {
             "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n",
             "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n",
             "[Desktop Entry]\nType=Application\nExec=nameless\n",
             "[Other Group]\nType=Application\nName=Wrong group\n",
             "",
         })
        EXPECT_FALSE(parseDesktopEntry(text)) << text;
}

TEST(DesktopEntry, LocaleCandidatesGoFromMostToLeastSpecific) {
    using V = std::vector<std::string>;
    // The encoding is dropped and the modifier kept. The country outranks the modifier, so de_DE
    // comes before de@euro.
    EXPECT_EQ(localeCandidates("de_DE.UTF-8@euro"), (V { "de_DE@euro", "de_DE", "de@euro", "de" }));
    EXPECT_EQ(localeCandidates("pt_BR.UTF-8"), (V { "pt_BR", "pt" }));
    EXPECT_EQ(localeCandidates("fr"), (V { "fr" }));
    // C and POSIX name no language, so there is nothing to look up and the plain name is used.
    EXPECT_EQ(localeCandidates("C.UTF-8"), V {});
    EXPECT_EQ(localeCandidates("POSIX"), V {});
}

TEST(DesktopEntry, FileIdsJoinSubfoldersWithDashes) {
    EXPECT_EQ(desktopFileId("org.example.Editor.desktop"), "org.example.Editor");
    // The subfolder is part of the id, so files of the same name in different subfolders stay
    // distinct.
    EXPECT_EQ(desktopFileId("kde/konsole.desktop"), "kde-konsole");
}

TEST(DesktopEntry, ExecSplitsIntoArgumentsAndExpandsFieldCodes) {
    struct Case {
        std::string exec;
        std::vector<std::string> targets;
        std::optional<std::vector<std::string>> args;
    };
    using V = std::vector<std::string>;
    // %U passes all targets as separate arguments and %f just the first, while a code inside a
    // word, as in --file=%u, stays in that argument even if the target has a space. Without
    // targets, %U on its own vanishes, but the codes %d to %m leave empty arguments. %i becomes
    // two arguments. No result is given for an unclosed quote or when no program remains.
    const Case cases[] = {
        { "editor %U", {}, V { "editor" } },
        { "editor %U", { "a", "b" }, V { "editor", "a", "b" } },
        { "editor %f", { "a", "b" }, V { "editor", "a" } },
        { "editor --file=%u", { "x y" }, V { "editor", "--file=x y" } },
        { "editor %i --name %c %k", {}, V { "editor", "--icon", "editor", "--name", "Editor",
                                            "/usr/share/applications/org.example.Editor.desktop" } },
        { "editor 100%% %d %D %n %N %v %m", {}, V { "editor", "100%", "", "", "", "", "", "" } },
        { "\"/opt/My Editor/bin/editor\" --quote=\"a \\\"b\\\" \\$c\"", {}, V { "/opt/My Editor/bin/editor", "--quote=a \"b\" $c" } },
        { "  spaced\targs  ", {}, V { "spaced", "args" } },
        { "editor \"unclosed", {}, std::nullopt },
        { "%U", {}, std::nullopt },
        { "", {}, std::nullopt },
    };
    for (const auto& c : cases) EXPECT_EQ(execArguments(withExec(c.exec), c.targets), c.args) << c.exec;
}

TEST(DesktopEntry, TheProgramNameSkipsPathsAndAnEnvPrefix) {
    EXPECT_EQ(execProgramName(withExec("/usr/bin/gedit --new-window %U")), "gedit");
    // After env, the option -u is skipped together with its value X, and then the assignments,
    // leaving firefox as the first real word.
    EXPECT_EQ(execProgramName(withExec("env -u X LANG=C GDK_BACKEND=x11 firefox %u")), "firefox");
    // A line that cannot be split gives an empty name here, where execArguments gives no value.
    EXPECT_EQ(execProgramName(withExec("\"broken")), "");
}

TEST(DesktopEntryIndex, TheUsersEntryWinsAndHidesAndEveryFolderIsIndexed) {
    const fs::path root = std::getenv("HOME");
    const fs::path user = root / "user/applications", system = root / "system/applications";
    write(system / "org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=System Editor\nExec=editor\n");
    write(user / "org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=My Editor\nExec=editor\n");
    write(system / "org.example.Viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\n");
    // Hidden entries do not parse, yet this file must still take its id out of the index;
    // otherwise the system's Viewer would show through.
    write(user / "org.example.Viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nHidden=true\n");
    write(system / "kde/konsole.desktop", "[Desktop Entry]\nType=Application\nName=Konsole\nExec=konsole\n");
    // The folders are given in order of precedence, the user's first. A folder that does not exist
    // is accepted and is still watched for by the refresh below.
    DesktopEntryIndex index({ user, system, root / "missing/applications" });
    ASSERT_TRUE(index.find("org.example.Editor"));
    EXPECT_EQ(index.find("org.example.Editor")->name, "My Editor");
    EXPECT_EQ(index.find("org.example.Editor")->path, user / "org.example.Editor.desktop");
    EXPECT_FALSE(index.find("org.example.Viewer"));
    ASSERT_TRUE(index.find("kde-konsole"));
    EXPECT_EQ(index.entryAt(system / "kde/konsole.desktop")->id, "kde-konsole");
    // Nothing was written since the scan, so the refresh reports no change.
    EXPECT_FALSE(index.refreshIfChanged());

    // A new entry, even in a folder that did not exist at the scan, is found after a refresh.
    write(root / "missing/applications/org.example.Late.desktop", "[Desktop Entry]\nType=Application\nName=Late\nExec=late\n");
    EXPECT_TRUE(index.refreshIfChanged());
    ASSERT_TRUE(index.find("org.example.Late"));
    // A file outside the folders is read on its own.
    write(root / "elsewhere/org.example.Loose.desktop", "[Desktop Entry]\nType=Application\nName=Loose\nExec=loose\n");
    // With no indexed folder to be relative to, the id comes from the file name alone.
    EXPECT_EQ(index.entryAt(root / "elsewhere/org.example.Loose.desktop")->id, "org.example.Loose");
    EXPECT_FALSE(index.entryAt(root / "elsewhere/nothing.desktop"));
}

TEST(DesktopEntryIndex, AWindowClassMatchesStartupClassThenIdThenProgram) {
    const fs::path folder = fs::path(std::getenv("HOME")) / "apps";
    write(folder / "org.example.Editor.desktop",
          "[Desktop Entry]\nType=Application\nName=Editor\nExec=/usr/bin/exed %F\nStartupWMClass=ExampleEditor\n");
    // Runs the same program as the Editor entry, so a match by program name alone cannot tell the
    // two apart.
    write(folder / "org.example.Viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=exed --view\n");
    write(folder / "calc.desktop", "[Desktop Entry]\nType=Application\nName=Calc\nExec=calc-bin\n");
    DesktopEntryIndex index({ folder });
    // Turns a null result into an empty string, so that a miss can be compared like any other id.
    auto match = [&](std::string instance, std::string windowClass) -> std::string {
        const auto* e = index.matchWindowClass(instance, windowClass);
        return e ? e->id : "";
    };
    // The program exed fits both entries, but the declared StartupWMClass decides.
    EXPECT_EQ(match("exed", "ExampleEditor"), "org.example.Editor");
    // The last part of the id is enough, and the next check matches the whole id without regard to
    // case.
    EXPECT_EQ(match("viewer", "Viewer"), "org.example.Viewer");
    EXPECT_EQ(match("org.example.viewer", "Org.example.Viewer"), "org.example.Viewer");
    EXPECT_EQ(match("calc", "Calc"), "calc");
    // Neither a startup class nor an id fits, so the Exec program is tried.
    EXPECT_EQ(match("calc-bin", "Calc-bin"), "calc");
    // Without the startup class both entries fit by program, and the Editor is the one expected.
    EXPECT_EQ(match("exed", "Exed"), "org.example.Editor");
    EXPECT_EQ(match("unknown", "Unknown"), "");
    // Empty names must not match entries that declare no StartupWMClass.
    EXPECT_EQ(match("", ""), "");
}

}
