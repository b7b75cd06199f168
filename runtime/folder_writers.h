// Whether anyone but the user may write into a folder: its owner, its mode,
// its group and its POSIX access list each can let someone in.
#pragma once

// Why a folder is refused, in the words the player is told.
extern const char *const vond_folder_not_usable; // gone, or not a folder
extern const char *const vond_folder_is_link;
extern const char *const vond_folder_owned_by_other;
extern const char *const vond_folder_link_owned_by_other;
extern const char *const vond_folder_way_changeable;
extern const char *const vond_folder_anyone_writes;
extern const char *const vond_folder_group_shared;
extern const char *const vond_folder_group_unchecked;
extern const char *const vond_folder_access_list_shared;
extern const char *const vond_folder_access_list_unreadable;

// NULL when only the effective user may write into the folder at path (a
// link at path, and every link on the way to the folder, must be the user's
// or root's, and from the first link on every folder passed through must be
// one that only the user or root may change); otherwise the first reason
// of: another user owns it (or the link at path), another user owns a link
// on the way, another user can change a folder on the way, anyone may write
// to it, its group (when it may write) is not the user's private one, its
// access list cannot be read or lets another user or group write. The
// private group is the user's primary group, named like the user, that no
// other user has as primary group and no entry of it lists another member.
// Anything that cannot be read counts against the folder: a user or group
// database that cannot be read to its end refuses it as unchecked (for the
// folder's group or a group its access list names).
const char *vond_folder_others_may_write(const char *path);
