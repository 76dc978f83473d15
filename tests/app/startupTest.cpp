#include "startup.h"

#include "utils/logging.h"

#include <gtest/gtest.h>

using namespace altrix;

namespace {

Options parse(std::initializer_list<const char*> words) {
    return parseOptions(std::vector<std::string>(words.begin(), words.end()));
}

TEST(Options, Defaults) {
    Options o = parse({});
    EXPECT_FALSE(o.rootsavedata);
    EXPECT_FALSE(o.debug);
    EXPECT_EQ(o.logginglevel, "Error");
    EXPECT_FALSE(o.title || o.savepath || o.profile_path || o.language);
    EXPECT_TRUE(o.positional.empty());
}

TEST(Options, EachOptionInShortAndLongForm) {
    Options a = parse({"-r", "-d", "-t", "T", "-s", "/save", "-l", "info", "-p", "/prof", "-i", "fr_FR"});
    Options b = parse({"--root", "--debug", "--title=T", "--savepath", "/save", "--logginglevel=info", "--profile",
                       "/prof", "--language", "fr_FR"});
    for (const Options* o : {&a, &b}) {
        EXPECT_TRUE(o->rootsavedata);
        EXPECT_TRUE(o->debug);
        EXPECT_EQ(o->title, "T");
        EXPECT_EQ(o->savepath, "/save");
        EXPECT_EQ(o->logginglevel, "info");
        EXPECT_EQ(o->profile_path, "/prof");
        EXPECT_EQ(o->language, "fr_FR");
        EXPECT_TRUE(o->positional.empty());
    }
}

TEST(Options, ClustersAndAttachedValues) {
    Options o = parse({"-rd", "-sDIR"});
    EXPECT_TRUE(o.rootsavedata);
    EXPECT_TRUE(o.debug);
    EXPECT_EQ(o.savepath, "DIR");
}

TEST(Options, UnknownAndAmbiguousOptionsPassThrough) {
    Options o = parse({"-x", "--foo", "-psn_0_12345", "--l=5", "--deb", "file.txt", "-s", "/save"});
    EXPECT_TRUE(o.debug) << "an unambiguous abbreviation is accepted";
    EXPECT_EQ(o.savepath, "/save");
    EXPECT_EQ(o.positional, (std::vector<std::string>{"-x", "--foo", "--l=5", "file.txt"}));
    EXPECT_EQ(o.profile_path, "sn_0_12345") << "-p takes the rest of its word as its value";
}

TEST(Options, Help) {
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"-h"}).help);
    std::string usage = usageText("altrix");
    EXPECT_EQ(usage.rfind("usage: altrix [--root]", 0), 0u);
    for (const char* text : {"--root", "--debug", "--title", "--savepath", "--logginglevel", "--profile", "--language",
                             "Set desired logging level [Critical|Error|Warning|Info|Debug]"})
        EXPECT_NE(usage.find(text), std::string::npos) << text;
}

TEST(Options, LoggingLevelNames) {
    struct Case {
        const char* name;
        spdlog::level::level_enum level;
    };
    for (const Case& c : {Case{"DEBUG", spdlog::level::debug}, Case{"debug", spdlog::level::debug},
                          Case{"Debug", spdlog::level::debug}, Case{"Critical", spdlog::level::critical},
                          Case{"warning", spdlog::level::warn}, Case{"Info", spdlog::level::info},
                          Case{"Error", spdlog::level::err}, Case{"verbose", spdlog::level::err},
                          Case{"", spdlog::level::err}})
        EXPECT_EQ(logging::levelFromName(c.name), c.level) << c.name;
}

}  // namespace
