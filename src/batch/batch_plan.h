// What the batch will do with each movie of its command line, decided before any
// work starts: where its copy goes, and whether it is blurred, skipped or has failed
// already (a missing file, a folder, a copy that would overwrite another).
#pragma once

#include <string>
#include <vector>

#include "save/output_name.h"

struct PlannedMovie {
    enum class Action { Blur, Skip, Fail };
    std::string source;
    std::string output;
    Action action = Action::Blur;
    std::string reason;  // why it is skipped or failed
};

std::vector<PlannedMovie> PlanMovies(const std::vector<std::string>& movies,
                                     const std::string& outputFolder, bool force);
