#pragma once

#include <QtGlobal>

#include <vector>

namespace tarnwell {

// One trustee of the project being converted: a person's or group's SYSTEM_ID and its rights.
struct ProjectTrustee {
    qint32 PERSONORGROUP = 0;
    qint32 ACCESSRIGHTS = 0;
};

// The trustees a new folder receives (its size is the trustee count).
using TrusteeList = std::vector<ProjectTrustee>;

} // namespace tarnwell
