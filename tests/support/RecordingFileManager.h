// A file manager that records what it is asked to show, for the tests of
// "Show in folder" and "Properties": every call in order, and the URI lists
// of each method. `answers` false stands for a missing or failing service.
#pragma once

#include <string>
#include <vector>

#include "platform/desktop/FileManager1.h"

namespace testsupport {

class RecordingFileManager : public desktop::FileManager1 {
 public:
  struct Call {
    std::string method;
    std::vector<std::string> uris;
  };

  bool ShowItems(const std::vector<std::string>& uris) override {
    calls.push_back({"ShowItems", uris});
    shown.push_back(uris);
    return answers;
  }
  bool ShowItemProperties(const std::vector<std::string>& uris) override {
    calls.push_back({"ShowItemProperties", uris});
    properties.push_back(uris);
    return answers;
  }

  bool answers = true;
  std::vector<Call> calls;
  std::vector<std::vector<std::string>> shown, properties;
};

}  // namespace testsupport
