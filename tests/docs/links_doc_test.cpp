// Every relative link of the README and of the pages in docs/ leads to a file or folder of
// the tree, so that a reader who follows one never lands on nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "markdown_text.h"

namespace fs = std::filesystem;
using orvane::test::RelativeLinks;
using orvane::test::SourceDir;
using orvane::test::SourceFile;

namespace {

TEST(DocLinks, EveryRelativeLinkLeadsSomewhere) {
    std::vector<fs::path> pages = {fs::path(SourceDir()) / "README.md"};
    for (const auto& entry : fs::directory_iterator(fs::path(SourceDir()) / "docs")) {
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    }
    size_t links = 0;
    for (const fs::path& page : pages) {
        const std::string relative = fs::relative(page, SourceDir()).generic_string();
        for (const std::string& target : RelativeLinks(SourceFile(relative))) {
            ++links;
            EXPECT_TRUE(fs::exists(page.parent_path() / target)) << relative << ": " << target;
        }
    }
    EXPECT_GT(links, 10u);
}

TEST(DocLinks, WhatALinkIs) {
    EXPECT_EQ(RelativeLinks("[a](docs/cli.md#run) [b](#x) [c](https://example.org/y)\n"
                            "![p](live-view.png)\n```\n[d](inside.md)\n```\n"),
              (std::vector<std::string>{"docs/cli.md", "live-view.png"}));
}

}  // namespace
