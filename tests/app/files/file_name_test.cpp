// File names: completion, matching against the disk without regard to case, and
// names made safe for standard output.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/files/file_name.h"
#include "tests/app/support/temp_dir.h"

namespace {

// A name as typed and the same name after completion in its buffer.
struct CompletionCase {
    const char* given;
    const char* completed;
};

TEST(CompleteFileName, AddsTheExtensionWithoutADotAndUpperCases) {
    // clang-format off
    const CompletionCase cases[] = {
        {"plane", "PLANE.FLY"},
        {"plane.dat", "PLANE.DAT"},
        {"../plane", "../PLANE"},       // a dot in a directory part keeps the name's own ending
        {"..\\plane", "..\\PLANE"},
        {"dir/plane", "DIR/PLANE.FLY"},
        {"  plane", "  PLANE.FLY"},     // leading blanks stay
        {"PLANE.", "PLANE."},
        {"\xe9t\xe9", "\xe9T\xe9.FLY"},  // only a to z change
    };
    // clang-format on
    for (const CompletionCase& c : cases) {
        char name[FILE_NAME_BYTES] = {};
        // Completion works in place, so the name is copied into a buffer with room for the
        // extension.
        std::strcpy(name, c.given);
        EXPECT_TRUE(complete_file_name(name)) << c.given;
        EXPECT_STREQ(name, c.completed);
    }
}

TEST(CompleteFileName, RefusesANameThatWouldBeLongerThanAPath) {
    struct LengthCase {
        std::string name;
        bool fits;
    };
    // The limit of 4095 counts the extension, added or given: 4091 letters and ".FLY" make 4095
    // and fit, 4092 make 4096 and do not.
    const LengthCase cases[] = {
        {std::string(4091, 'a'), true},  // 4095 with ".FLY"
        {std::string(4092, 'a'), false},
        {std::string(4091, 'a') + ".dat", true},
        {std::string(4092, 'a') + ".dat", false},
    };
    for (const LengthCase& c : cases) {
        char name[FILE_NAME_BYTES] = {};
        std::strcpy(name, c.name.c_str());
        EXPECT_EQ(complete_file_name(name), c.fits) << c.name.size();
        if (c.fits) {
            EXPECT_EQ(std::strlen(name), 4095u);
        } else {
            // The name is still in lower case, so a refusal must come before any letter is
            // changed.
            EXPECT_EQ(std::string(name), c.name);  // unchanged
        }
    }
}

TEST(ShownName, ShowsControlBytesAsQuestionMarks) {
    // Escape, bell, tab and delete each become one question mark. The "[2J" after the escape is
    // plain text and stays, as do the bytes from 0x80 up.
    EXPECT_EQ(shown_name("A\x1b[2J\x07\tB\x7f\xc3\xa9.FLY"), "A?[2J??B?\xc3\xa9.FLY");
    EXPECT_EQ(shown_name("PLANE.FLY"), "PLANE.FLY");
}

// A call of match() leaves the spelling it found in `path`, so a test reads `path` only after the
// call it belongs to.
class MatchDiskName : public ::testing::Test {
protected:
    DiskMatch match(std::string_view name) { return match_disk_name(dir.path() + "/" + std::string(name), path); }
    std::string on_disk(std::string_view name) const { return dir.path() + "/" + std::string(name); }
    TempDir dir;
    std::string path;
};

TEST_F(MatchDiskName, TakesTheExactSpellingOrTheOneThatDiffersOnlyInCase) {
    write_file(on_disk("TRAINER.FLY"), "");
    write_file(on_disk("jet.fly"), "");
    std::filesystem::create_directory(on_disk("Examples"));
    write_file(on_disk("Examples/BiPlane.Fly"), "");
    const struct {
        const char* name;
        DiskMatch match;
        const char* path;
    } cases[] = {
        {"TRAINER.FLY", DiskMatch::found, "TRAINER.FLY"},
        {"JET.FLY", DiskMatch::found, "jet.fly"},
        {"EXAMPLES/BIPLANE.FLY", DiskMatch::found, "Examples/BiPlane.Fly"},
        {"EXAMPLES/NEW.FLY", DiskMatch::absent, "Examples/NEW.FLY"},
        {"EXAMPLES/../JET.FLY", DiskMatch::found, "Examples/../jet.fly"},
        {"./EXAMPLES//BIPLANE.FLY", DiskMatch::found, "./Examples//BiPlane.Fly"},
        {"NEW.FLY", DiskMatch::absent, "NEW.FLY"},
        {"MISSING/NEW.FLY", DiskMatch::absent, "MISSING/NEW.FLY"},
    };
    for (const auto& c : cases) {
        // Fills `path` for the next check. Each part of a name is matched in turn:
        // EXAMPLES/NEW.FLY is absent, yet its directory comes back as Examples. Where the
        // directory is missing too, the name keeps the spelling given.
        EXPECT_EQ(match(c.name), c.match) << c.name;
        EXPECT_EQ(path, on_disk(c.path)) << c.name;
    }
}

TEST_F(MatchDiskName, AmongSeveralSpellingsTakesTheExactOneOrRefuses) {
    write_file(on_disk("PLANE.FLY"), "");
    write_file(on_disk("plane.fly"), "");
    write_file(on_disk("Jet.fly"), "");
    write_file(on_disk("jet.FLY"), "");
    // plane.fly differs only in case, but the exact spelling wins.
    EXPECT_EQ(match("PLANE.FLY"), DiskMatch::found);
    EXPECT_EQ(path, on_disk("PLANE.FLY"));
    // Jet.fly and jet.FLY both fit and neither is exact, so there is no ground to choose one.
    EXPECT_EQ(match("JET.FLY"), DiskMatch::refused);
}

TEST_F(MatchDiskName, AnEntryOfAnyKindCountsAsFound) {
    std::filesystem::create_directory(on_disk("hangar.fly"));
    // The target does not exist, so a check that follows the link would call the name absent.
    std::filesystem::create_symlink(on_disk("nowhere"), on_disk("ghost.fly"));
    EXPECT_EQ(match("HANGAR.FLY"), DiskMatch::found);
    EXPECT_EQ(path, on_disk("hangar.fly"));
    // A dangling link is found as itself, so that it is never taken for a new file.
    EXPECT_EQ(match("GHOST.FLY"), DiskMatch::found);
    EXPECT_EQ(path, on_disk("ghost.fly"));
}

TEST_F(MatchDiskName, ADirectoryThatCannotBeReadIsRefusedUnlessTheSpellingIsExact) {
    std::filesystem::create_directory(on_disk("locked"));
    write_file(on_disk("locked/plane.fly"), "");
    write_file(on_disk("locked/PLANE.FLY"), "");
    // Search permission lets a known name be looked up, while the missing read permission keeps
    // the directory from being listed.
    chmod(on_disk("locked").c_str(), 0311);  // searchable, not readable
    // The other user needs to reach the files through this directory, so it is handed over along
    // with the locked one.
    chown(dir.path().c_str(), unprivileged_uid(), unprivileged_gid());
    chown(on_disk("locked").c_str(), unprivileged_uid(), unprivileged_gid());
    const std::string exact = on_disk("locked/PLANE.FLY");
    const std::string other = on_disk("locked/JET.FLY");
    // Run without privileges because root may list a directory whatever its mode, and nothing
    // would be refused.
    const int status = run_unprivileged([&] {
        std::string found;
        const bool exact_found = match_disk_name(exact, found) == DiskMatch::found;
        // Without a listing, a spelling such as jet.fly cannot be ruled out, so the answer is
        // refused and not absent.
        const bool other_refused = match_disk_name(other, found) == DiskMatch::refused;
        return exact_found && other_refused ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
