// File > Save and each movie of veloram-batch end the same way: the blurred copy is
// exported, then checked, then reported on. Both front ends run this one job; only
// what they show while it runs differs (their observer).
#pragma once

#include <optional>
#include <string>

#include "detect/detection_pipeline.h"
#include "save/redaction_report.h"
#include "save/save_check.h"
#include "document/session.h"
#include "document/settings_table.h"

// What happens after the export, and the networks the check runs.
struct SaveJobSettings {
    CheckScope check = static_cast<CheckScope>(CheckChoices().defaultValue);
    bool report = true;
    NetworkLoaders networks;
    DetectorSetting detector;
};

// What a front end sees of the job. The export's calls come first (see
// ExportObserver); then the check's progress, whose false stops the check and keeps
// the copy, unchecked.
class SaveJobObserver : public ExportObserver {
public:
    virtual bool Checked(int done, int total) = 0;
};

struct SaveJobResult {
    ExportOutcome exported;          // stopped: nothing was written, nothing follows
    std::optional<SaveCheck> check;  // when asked for
    std::string report;              // its path, once written
    std::string reportFailure;       // why the report asked for was not written
};

// Saves the session's blurred copy to output (see Session::Save), then checks and
// reports on it as settings ask, and marks the session saved. Throws as ExportMovie;
// a check or report that fails is told in the result, the copy being saved.
SaveJobResult RunSaveJob(Session& session, const std::string& output,
                         const SaveJobSettings& settings, SaveJobObserver& observer);

// The report of the session's copy at output: its settings (the smallest face as the
// plan used it), its tracks and the check.
RedactionReport SessionReport(const Session& session, const std::string& output,
                              const std::optional<SaveCheck>& check);
