#pragma once

#include <QString>

#include <vector>

namespace tarnwell {

// One user's workspace as found or made during the run.
struct WorkspaceCacheRow {
    QString UserId;
    QString PrimaryLibrary;
    QString PeopleSystemId;
    QString RootRecordId;
    QString WorkspaceRecordId;
    QString WorkspaceName; // upper case
};

// The run's cache of workspace look-ups; it only grows.
class WorkspaceCache {
public:
    const std::vector<WorkspaceCacheRow> &rows() const { return m_rows; }
    qsizetype WorkspaceCacheCount() const { return qsizetype(m_rows.size()); }
    void add(WorkspaceCacheRow row) { m_rows.push_back(std::move(row)); }

private:
    std::vector<WorkspaceCacheRow> m_rows;
};

} // namespace tarnwell
