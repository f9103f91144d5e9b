#pragma once
// The release document the update endpoint answers (JSON):
//   {"version": "1.0.11", "date": "...", "notes": "...",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 of the .minisig file>"}}}
// `date` and `notes` are optional; every other key is ignored.
#include <string>
#include <string_view>

#include "lib/outcome.h"
#include "lib/version_rule.h"
#include "updater/minisign.h"

namespace varu::updater {

struct Release {
  std::string version;
  SemanticVersion semantic;
  std::string date;
  std::string notes;
  std::string url;
  Signature signature;
};

/// The trusted comment a release's package is signed with: "varu-pdv <version>".
std::string signedComment(const std::string& version);

/// This build's key in `platforms` ("linux-x86_64", "windows-x86_64", ...).
std::string platformKey();

Outcome<Release> parseRelease(std::string_view body, const std::string& platform);

}  // namespace varu::updater
