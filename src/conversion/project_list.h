#pragma once

#include <QString>
#include <vector>

namespace tarnwell {

// One row of the list of projects a run converts: six text columns, filled by the tree's and the
// batch's list builders and read by the list processor.
struct ProjectRow {
    QString ProjectName; // 1
    QString ProjectSid; // 2  decimal text
    QString TrusteeName; // 3  owner USER_ID / GROUP_ID; empty = look it up
    QString TrusteeSid; // 4  decimal text; empty or "0" = not given
    QString ParentProjectSid; // 5  decimal text; "0" = top level
    QString Library; // 6

    bool operator==(const ProjectRow &) const = default;
};
using ProjectList = std::vector<ProjectRow>;

} // namespace tarnwell
