// The recipes of the contributing page name files and functions that a contributor then
// looks for: each path they name exists in the tree, and each identifier is found in the
// sources, so a recipe cannot keep pointing at something renamed or gone.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <set>

#include "markdown_text.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using orvane::test::CodeSpans;
using orvane::test::Sections;
using orvane::test::SourceDir;
using orvane::test::SourceFile;

namespace {

struct Named {
    std::set<std::string> paths;        // relative to the source tree
    std::set<std::string> identifiers;  // the last part of a qualified name
};

// The paths and identifiers of the code spans of `text`. A call `Name(arguments)` names
// Name; a span with a placeholder (<name>), a space or a wildcard names nothing checked.
Named NamedIn(const std::string& text) {
    const std::regex path(R"([A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)*/?)");
    const std::regex identifier(R"(([A-Za-z_][A-Za-z0-9_]*::)*([A-Za-z_][A-Za-z0-9_]*))");
    Named named;
    std::smatch m;
    for (std::string span : CodeSpans(text)) {
        const size_t call = span.find('(');
        if (call != std::string::npos && span.back() == ')') span.erase(call);
        if (span.find('/') != std::string::npos && std::regex_match(span, path)) {
            named.paths.insert(span);
        } else if (std::regex_match(span, m, identifier)) {
            named.identifiers.insert(m[2]);
        }
    }
    return named;
}

// The text of the tree's sources, where the recipes' identifiers must be found.
const std::string& SourcesText() {
    static const std::string text = [] {
        std::string all;
        const std::set<std::string> kinds = {".h", ".hpp", ".c", ".cpp", ".txt", ".cmake", ".py"};
        for (const char* folder : {"src", "include", "tools", "sim", "tests", "cmake", "python"}) {
            const fs::path root = fs::path(SourceDir()) / folder;
            if (!fs::exists(root)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(root)) {
                if (!entry.is_regular_file() || !kinds.count(entry.path().extension().string())) {
                    continue;
                }
                // This test's own sources would find every name in its fixtures.
                if (entry.path().parent_path().filename() == "docs") continue;
                all += orvane::test::ReadFile(entry.path().string()) + "\n";
            }
        }
        return all;
    }();
    return text;
}

bool FoundAsWord(const std::string& text, const std::string& word) {
    const auto isWord = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at > 0 && isWord(text[at - 1]);
        const bool after = at + word.size() < text.size() && isWord(text[at + word.size()]);
        if (!before && !after) return true;
    }
    return false;
}

// What the recipes name: the sections "## Adding ...".
Named RecipesNames() {
    std::string recipes;
    for (const auto& section : Sections(SourceFile("docs/contributing.md"), 2)) {
        if (section.heading.compare(0, 7, "Adding ") == 0) recipes += section.body;
    }
    return NamedIn(recipes);
}

TEST(ContributingRecipes, TheirPathsExist) {
    const Named named = RecipesNames();
    ASSERT_GT(named.paths.size(), 10u) << "the recipes were not read";
    for (const std::string& path : named.paths) {
        EXPECT_TRUE(fs::exists(fs::path(SourceDir()) / path)) << path;
    }
}

TEST(ContributingRecipes, TheirIdentifiersAreInTheSources) {
    const Named named = RecipesNames();
    ASSERT_GT(named.identifiers.size(), 5u) << "the recipes were not read";
    for (const std::string& name : named.identifiers) {
        EXPECT_TRUE(FoundAsWord(SourcesText(), name)) << name;
    }
}

TEST(ContributingRecipes, WhatASpanNames) {
    const Named named = NamedIn(
        "`src/frame/entry_hold.h`, `tools/cli/` and `CmdHold` with `Transact(*entry, reply)`;\n"
        "`orvane::CmdHold`, `tools/cli/<name>_command.cpp`, `ctest -R docs`, `*.cpp`\n"
        "```\n`InsideAFence`\n```\n");
    EXPECT_EQ(named.paths, (std::set<std::string>{"src/frame/entry_hold.h", "tools/cli/"}));
    EXPECT_EQ(named.identifiers, (std::set<std::string>{"CmdHold", "Transact"}));
    EXPECT_TRUE(FoundAsWord("a CmdHold b", "CmdHold"));
    EXPECT_FALSE(FoundAsWord("a CmdHolder b", "CmdHold"));
}

}  // namespace
