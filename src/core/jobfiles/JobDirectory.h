#pragma once

// The job tools' private directory and the files the front end and the job
// programs share in it (the list-PID table, the monitor database, the
// monitor's port file).  The directory belongs to the user alone: any other
// local user able to write it could plant or redirect those files.
#include <string>

// The job directory: "$XDG_RUNTIME_DIR/quorvat" when that variable is set,
// else "/tmp/QUORVAT-<uid>".  Written into path even when the call fails.
std::string JobDirectoryPath();

// Makes sure the job directory exists (created 0700) and is private: a real
// directory (not a link) owned by this user without group or other write
// permission.  0 on success; EACCES for a directory that is not private, else
// the system's error number (of mkdir or lstat).  On failure pMessage, when
// given, is set to a text naming the directory and the cause.
int EnsureTmpDirectory(std::string& path, std::string* pMessage = nullptr);

// Whether the path is such a private directory (looked at, never created nor
// followed when it is a link).
bool IsPrivateJobDirectory(const std::string& path);

// The text with which the job tools refuse to run in a directory that is not
// private.
std::string NotPrivateMessage(const std::string& directory);

// Opens (creating it 0600 when missing) a file inside the job directory
// without following a link in its place; -1 with errno set on failure.
int OpenPrivateFile(const std::string& path, int flags);

// The monitor database's path: the job directory + "/QUORVAT_Monitor_DB".  On
// failure the path holds "err %d getting mondb path\n" and the error is
// returned.
int GetMonitorDbPath(std::string& path);

// "$XDG_CONFIG_HOME/quorvat" (else "$HOME/.config/quorvat") followed by
// "/MacQuorvat Prefs Folder"; ENOENT when neither variable is set.
int GetPrefsFolderPath(std::string& path);

// One fcntl record-lock call (F_SETLK, F_SETLKW or F_GETLK) with the lock
// type, start, whence and length given; the fcntl result.
int SetFileLock(int descriptor, int command, short lockType, long start, short whence,
                long length);
