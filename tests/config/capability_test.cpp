/*
 * Checks the service-call permission table and the fixed application settings. check_service_call
 * must grant an operation only when it is listed in capability_groups and the call site is the
 * "main" label with the embedded-page flag set. A refusal carries a message that quotes the
 * operation exactly. label_matches, is_service_call and parse_semver are tested on their own.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/app_config.hpp"
#include "config/capability.hpp"

namespace quorv::config {
namespace {

// The call site the granted operations are checked against: label "main" with the embedded-page
// flag true.
const CallSite kPage{"main", true};

// Each operation is listed under its own service: a grant read by group stays right.
TEST(Capability, EveryOperationIsListedUnderItsService) {
  for (const ServiceGroup& group : capability_groups()) {
    // The prefix includes the "|", so an operation listed under one service cannot carry another
    // service's name, even one that starts with the same letters.
    const std::string prefix = "plugin:" + std::string(group.service) + "|";
    for (std::string_view op : group.operations)
      EXPECT_TRUE(op.starts_with(prefix)) << op;
  }
}

TEST(Capability, OperationsThePageUsesAreAllowed) {
  for (const char* op :
       {"plugin:window|start_dragging", "plugin:event|listen", "plugin:event|unlisten",
        "plugin:app|version", "plugin:app|name", "plugin:dialog|open"}) {
    EXPECT_TRUE(check_service_call(op, kPage)) << op;
  }
}

TEST(Capability, OperationsOutsideTheTableAreRefusedWithTheirName) {
  // Near misses all count as unknown: a different case, a truncated name, a trailing space, an
  // empty operation and an extra suffix. Matching is therefore exact.
  for (const char* op : {"plugin:window|close", "plugin:window|set_title", "plugin:window|set_size",
                         "plugin:webview|navigate", "plugin:Window|title", "plugin:window|titl",
                         "plugin:window|title ", "plugin:", "plugin:fs|read_file_x"}) {
    auto r = check_service_call(op, kPage);
    ASSERT_FALSE(r) << op;
    EXPECT_EQ(r.error(), "Command " + std::string(op) + " not allowed by ACL");
  }
}

// Each part of the call site is checked on its own: a false flag, another label, a label that only
// starts with "main", and an empty label are all refused.
TEST(Capability, GrantNeedsTheMainWindowAndTheEmbeddedPage) {
  EXPECT_FALSE(check_service_call("plugin:app|version", {"main", false}));
  EXPECT_FALSE(check_service_call("plugin:app|version", {"other", true}));
  EXPECT_FALSE(check_service_call("plugin:app|version", {"main2", true}));
  EXPECT_FALSE(check_service_call("plugin:app|version", {"", true}));
}

// "*" matches any run of characters, including none. "a*c*e" matches "abcde", but not "abcd",
// because the final "e" has nothing to match.
TEST(Capability, LabelGlob) {
  EXPECT_TRUE(label_matches("main", "main"));
  EXPECT_FALSE(label_matches("main", "mainx"));
  EXPECT_TRUE(label_matches("m*", "main"));
  EXPECT_TRUE(label_matches("*", ""));
  EXPECT_TRUE(label_matches("a*c*e", "abcde"));
  EXPECT_FALSE(label_matches("a*c*e", "abcd"));
}

TEST(Capability, ServicePrefix) {
  EXPECT_TRUE(is_service_call("plugin:dialog|open"));
  EXPECT_FALSE(is_service_call("is_model_loaded"));
  // The prefix test is case-sensitive.
  EXPECT_FALSE(is_service_call("Plugin:dialog|open"));
}

// The identifier is checked only for its length of 16. The window title is expected to be empty
// and no content security policy is set.
TEST(AppConfig, FixedValues) {
  const auto& c = app_config();
  EXPECT_EQ(c.product_name, "Quorv Desktop");
  EXPECT_EQ(c.version, "0.3.0");
  EXPECT_EQ(c.identifier.size(), 16u);
  EXPECT_EQ(c.main_window.label, "main");
  EXPECT_EQ(c.main_window.title, "");
  EXPECT_EQ(c.main_window.width, 1400);
  EXPECT_EQ(c.main_window.height, 900);
  EXPECT_EQ(c.main_window.min_width, 1000);
  EXPECT_EQ(c.main_window.min_height, 700);
  EXPECT_FALSE(c.security.content_security_policy.has_value());
  const auto& p = package_info();
  // The parsed package version must equal the three parts of the version string above.
  EXPECT_EQ(p.version, (SemVer{0, 3, 0}));
  EXPECT_EQ(p.description, "Quorv Desktop - AI Image Matting Tool");
  EXPECT_EQ(p.package_name, "quorv-desktop");
}

TEST(AppConfig, SemverParsing) {
  EXPECT_EQ(parse_semver("10.20.30"), (SemVer{10, 20, 30}));
  // Rejected shapes: too few or too many parts, an empty part, non-digits, a trailing dash, a
  // leading space and a sign.
  for (const char* bad : {"", "0.3", "0.3.0.1", "0..3", "a.b.c", "0.3.0-", " 0.3.0", "-1.0.0"}) {
    EXPECT_FALSE(parse_semver(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace quorv::config
