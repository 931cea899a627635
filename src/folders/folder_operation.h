#pragma once

// What one call of a folder operation works with: the engine (for the operations it calls in
// turn), the session's pieces, and the engine's two working slots, which the call fills and
// empties itself. Shared by folder creation and filing; the shape of a step, by every folder
// operation.

#include <QString>
#include <functional>
#include <memory>

namespace dm {
class DMFolder;
class DMLibrary;
class DMProfile;
} // namespace dm

namespace tarnwell {

class FolderEngine;
struct DmContext;

// What a step of a folder operation answers: the operation goes on, or it stops there. A step that
// stops it has logged why, or has had the operation's trap report the read that failed; what it
// found is kept on the operation's call.
enum class [[nodiscard]] Step { GoOn, Stop };

struct FolderOperation {
    FolderEngine &engine;
    const DmContext &context;
    std::shared_ptr<dm::DMFolder> &folderObject; // FolderObject
    std::shared_ptr<dm::DMProfile> &profileObject; // ProfileObject
    std::function<void()> emptySlots; // empties FolderObject, closes and empties ProfileObject
};

// The first of the session's libraries whose name equals `name` without regard to letter case;
// nothing when none does.
std::shared_ptr<dm::DMLibrary> sessionLibrary(const DmContext &context, const QString &name);

} // namespace tarnwell
