/*
 * Snapshots the walker's position, camera and room into a resume record; camera follow, leader
 * level, inventory and progress are set to defaults rather than taken from anywhere.
 */
#include "world/resume_record.hpp"

#include "world/walker.hpp"

ResumeRecord init_resume_record(const Walker& walker, const std::string& name) {
    ResumeRecord record;
    record.name = name;
    record.x = walker.x;
    record.y = walker.y;
    record.z = walker.z;
    record.camera_yaw = walker.camera_yaw;
    record.heading = walker.heading;
    record.map_id = walker.room_id;
    record.camera_pitch = walker.camera_pitch;
    record.camera_distance = walker.camera_distance;
    record.camera_follow = 0;
    record.inventory = InventoryBlock{};
    record.has_leader_level = 0;
    record.leader_level = 0;
    record.progress = ProgressBlock{};
    return record;
}
