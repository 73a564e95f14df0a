// SPDX-License-Identifier: MIT
// The page as built into the service: every file that the page or one of its
// modules asks for is there, with its type; nothing else is.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "web_assets.h"

namespace {

std::string Text(const vandd::WebAsset& asset) {
    return std::string(reinterpret_cast<const char*>(asset.data), asset.size);
}

TEST(WebAssets, RootIsThePage) {
    const vandd::WebAsset* root = vandd::FindWebAsset("/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, vandd::FindWebAsset("/index.html"));
    EXPECT_STREQ(root->contentType, "text/html; charset=utf-8");
    EXPECT_EQ(Text(*root).rfind("<!DOCTYPE html>", 0), 0u);
}

TEST(WebAssets, EveryFileThePageLoadsIsBuiltIn) {
    // From the page, the files it names; from each module, the modules it
    // imports and the files it loads by their path.
    const std::regex html_ref(R"((?:src|href)="(/assets/[^"]+)\")");
    const std::regex js_import(R"(from '\./([^']+)')");
    const std::regex js_path(R"('(/assets/[^']+)')");
    std::vector<std::string> pending{"/"};
    std::set<std::string> seen;
    while (!pending.empty()) {
        const std::string path = pending.back();
        pending.pop_back();
        if (!seen.insert(path).second) continue;
        const vandd::WebAsset* asset = vandd::FindWebAsset(path);
        ASSERT_NE(asset, nullptr) << path << " is asked for but not built in";
        const std::string text = Text(*asset);
        if (path == "/") {
            for (std::sregex_iterator i(text.begin(), text.end(), html_ref), end; i != end; ++i) pending.push_back((*i)[1]);
        } else if (path.size() > 3 && path.compare(path.size() - 3, 3, ".js") == 0) {
            EXPECT_STREQ(asset->contentType, "text/javascript; charset=utf-8") << path;
            for (std::sregex_iterator i(text.begin(), text.end(), js_import), end; i != end; ++i)
                pending.push_back("/assets/" + (*i)[1].str());
            for (std::sregex_iterator i(text.begin(), text.end(), js_path), end; i != end; ++i) pending.push_back((*i)[1]);
        } else if (path.size() > 4 && path.compare(path.size() - 4, 4, ".css") == 0) {
            EXPECT_STREQ(asset->contentType, "text/css; charset=utf-8") << path;
        }
    }
    // The page, its style, the router and its views at least.
    EXPECT_GE(seen.size(), 10u);
}

TEST(WebAssets, OnlyWholeKnownPathsAreFound) {
    for (const char* path : {"", "index.html", "/index.html/", "/assets/", "/assets/../index.html",
                             "/assets/app.js?x=1", "/assets/APP.JS", "/api/v1/scales", "//"}) {
        EXPECT_EQ(vandd::FindWebAsset(path), nullptr) << path;
    }
}

}  // namespace
