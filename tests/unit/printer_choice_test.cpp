/*
 * Checks how a printer is chosen and how the spooler's answers become printer statuses. The choice
 * gets its variables and the default destination through two callbacks, so the cases need neither
 * the real environment nor a running spooler. The other two tests feed printer state reasons and
 * IPP status codes to the functions that reduce them to the same PrinterStatus values.
 */
#include "terminal/printer/printer_choice.hpp"

#include <cups/ipp.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "terminal/printer/spooler_printer.hpp"

namespace terminal {
namespace {

using Kind = common::PrinterName::Kind;

struct ChoiceCase {
  const char* name;
  std::map<std::string, std::string> variables;
  // nullopt stands for a spooler that has no default destination.
  std::optional<std::string> default_destination;
  common::PrinterName chosen;
  // Whether the default may be looked up at all: once a variable has settled the choice, the
  // spooler must be left alone.
  bool asks_the_spooler;
};

TEST(ChoosePrinterNameTest, TheVariablesInOrderThenTheDefaultThenTheDevice) {
  const ChoiceCase cases[] = {
      {"device path",
       {{"NUMINO_PRINTER", "/dev/usb/lp0"}, {"LPDEST", "a"}},
       "d",
       {Kind::kDevice, "/dev/usb/lp0"},
       false},
      {"queue",
       {{"NUMINO_PRINTER", "office"}, {"LPDEST", "a"}},
       "d",
       {Kind::kSpooler, "office"},
       false},
      {"address",
       {{"NUMINO_PRINTER", "ipp://host:631/ipp/print"}},
       "d",
       {Kind::kSpooler, "ipp://host:631/ipp/print"},
       false},
      {"empty is unset",
       {{"NUMINO_PRINTER", ""}, {"LPDEST", "a"}, {"PRINTER", "b"}},
       "d",
       {Kind::kSpooler, "a"},
       false},
      {"LPDEST instance", {{"LPDEST", "a/duplex"}}, "d", {Kind::kSpooler, "a"}, false},
      {"PRINTER", {{"LPDEST", ""}, {"PRINTER", "b"}}, "d", {Kind::kSpooler, "b"}, false},
      {"default", {{"PRINTER", ""}}, "d/two", {Kind::kSpooler, "d"}, true},
      {"nothing at all", {}, std::nullopt, {Kind::kDevice, common::kDefaultPrinterPath}, true},
      {"empty default", {}, "", {Kind::kDevice, common::kDefaultPrinterPath}, true},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool asked = false;
    const common::PrinterName chosen = common::ChoosePrinterName(
        [&](const char* name) -> const char* {
          const auto found = c.variables.find(name);
          // A missing variable gives a null pointer, as getenv does. Otherwise the pointer leads
          // into the case's own map, which outlives the call.
          return found == c.variables.end() ? nullptr : found->second.c_str();
        },
        [&] {
          // Recorded inside the callback, so it is the call itself that is checked and not just
          // the name chosen.
          asked = true;
          return c.default_destination;
        });
    EXPECT_EQ(chosen, c.chosen) << chosen.name;
    EXPECT_EQ(asked, c.asks_the_spooler);
  }
}

struct StateCase {
  const char* name;
  // Passed beside the reasons because a stopped printer may name no cause: stopped with only
  // "none" is expected to be kNotReady.
  bool stopped;
  std::vector<std::string> reasons;
  pc::PrinterStatus status;
};

// When several conditions hold, out of paper wins over a fault, and a fault over not ready. The
// jam is listed before the empty tray in one case and paper still wins, so list order does not
// decide there. The ending counts as well: "cover-open-error" is a fault while "cover-open-report"
// still prints, yet "offline-report" means not ready.
TEST(StatusFromPrinterStateTest, ReasonsNameTheCondition) {
  const StateCase cases[] = {
      {"idle", false, {"none"}, pc::PrinterStatus::kOk},
      {"warnings print",
       false,
       {"media-low-warning", "toner-low-report", "cups-missing-filter-warning"},
       pc::PrinterStatus::kOk},
      {"media empty", true, {"paused", "media-empty-error"}, pc::PrinterStatus::kOutOfPaper},
      {"media needed", false, {"media-needed"}, pc::PrinterStatus::kOutOfPaper},
      {"jam", true, {"media-jam-error"}, pc::PrinterStatus::kFault},
      {"door", false, {"door-open"}, pc::PrinterStatus::kFault},
      {"cover", false, {"cover-open-report"}, pc::PrinterStatus::kOk},
      {"other error", false, {"marker-supply-empty-error"}, pc::PrinterStatus::kFault},
      {"paper before fault",
       false,
       {"media-jam-error", "media-empty-error"},
       pc::PrinterStatus::kOutOfPaper},
      {"stopped", true, {"none"}, pc::PrinterStatus::kNotReady},
      {"paused", false, {"paused"}, pc::PrinterStatus::kNotReady},
      {"offline", false, {"offline-report"}, pc::PrinterStatus::kNotReady},
      {"timed out", false, {"timed-out-error"}, pc::PrinterStatus::kNotReady},
      {"fault before not ready",
       true,
       {"offline-report", "cover-open-error"},
       pc::PrinterStatus::kFault},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StatusFromPrinterState(c.stopped, c.reasons), c.status);
  }
}

// Many IPP codes fall onto few statuses, and success with ignored or substituted attributes is
// still kOk. An internal error and a bad request both end as kIoError. No code here gives
// kOutOfPaper, which the cases above draw from the state reasons.
TEST(StatusFromIppStatusTest, RefusalsAreTheirConditions) {
  const std::pair<ipp_status_t, pc::PrinterStatus> cases[] = {
      {IPP_STATUS_OK, pc::PrinterStatus::kOk},
      {IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED, pc::PrinterStatus::kOk},
      {IPP_STATUS_ERROR_NOT_FOUND, pc::PrinterStatus::kUnavailable},
      {IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, pc::PrinterStatus::kUnavailable},
      {IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, pc::PrinterStatus::kUnavailable},
      {IPP_STATUS_ERROR_FORBIDDEN, pc::PrinterStatus::kRefused},
      {IPP_STATUS_ERROR_NOT_AUTHENTICATED, pc::PrinterStatus::kRefused},
      {IPP_STATUS_ERROR_NOT_AUTHORIZED, pc::PrinterStatus::kRefused},
      {IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED, pc::PrinterStatus::kRefused},
      {IPP_STATUS_ERROR_TIMEOUT, pc::PrinterStatus::kNotReady},
      {IPP_STATUS_ERROR_DEVICE, pc::PrinterStatus::kFault},
      {IPP_STATUS_ERROR_INTERNAL, pc::PrinterStatus::kIoError},
      {IPP_STATUS_ERROR_BAD_REQUEST, pc::PrinterStatus::kIoError},
  };
  for (const auto& [ipp, status] : cases) {
    // Names the IPP code in a failure message, since several rows share one expected status.
    SCOPED_TRACE(ippErrorString(ipp));
    EXPECT_EQ(StatusFromIppStatus(ipp), status);
  }
}

}  // namespace
}  // namespace terminal
