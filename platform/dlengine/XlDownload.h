#pragma once
// The download engine library's C interface ("xldl.dll"): four functions, cdecl, every value
// 32-bit except the record addresses, which are pointer-sized.
//
// XL_Init()                       prepares the library; may be called any number of times; 1.
// XL_CreateTask(params)           reads the 26,564-byte task-parameter record and answers a new
//                                 task id (0 only when memory runs out). A task whose record cannot
//                                 be used is created all the same, in state 1 with its failure
//                                 code.
// XL_StartTask(id)                starts the transfer on a thread of the library's own; 1 when
//                                 the task now runs or is complete, 0 for an unknown id or a
//                                 failed task.
// XL_QueryTaskInfoEx(id, info)    fills the 1,429-byte task-information record and answers 1;
//                                 an unknown id or a null record answers 0 and writes nothing.
//
// Unloading the library stops every running task and waits for its thread.
//
// A task holds its partial file until it has named it final, against tasks of every process: by
// a lock on it, or where the file system has no locks by a claim beside it ("name.xltd.MARK.own",
// MARK naming the writing process), which a later task clears once that process has ended. A
// task that finds the file held fails with code 13; without locks, after trying again for up to
// about a seventh of a second.
//
// A task writes its body to a partial file beside the target ("name.xltd", or a shortened
// name with a hash when that would pass 255 bytes) and gives it the final name only when the
// whole body has arrived. When the link drops or stalls it tries again, up to 5 times, after
// pauses of 1, 2, 4, 8 and 16 seconds, staying in state 3 meanwhile; it then asks only for the
// missing part, and only when the server's strong ETag or Last-Modified lets it check that the
// file is unchanged (If-Range) and the total size is the same; otherwise it starts from zero.
// Once an answer has been read, a reconnect that is refused or cannot reach the host is one of
// those tries too (a server restarting, a network coming back). Not retried: an HTTP error
// status or another definite answer, and a host that cannot be reached at the task's first
// connection. The last attempt's failure gives the task's failure code. A failed task leaves
// its partial file only when a later task of the same address may resume it; after a full disk
// (code 6) it leaves none.

#include <cstdint>

extern "C" {
std::int32_t XL_Init();
std::int32_t XL_CreateTask(const void* taskParams);
std::int32_t XL_StartTask(std::int32_t taskId);
std::int32_t XL_QueryTaskInfoEx(std::int32_t taskId, void* taskInfo);
}

namespace xldl {

// Values of the information record's state field.
enum TaskState : std::int32_t {
  kStateFailed = 1,
  kStateStopped = 2,      // created and not started, or stopped by the library's unloading
  kStateDownloading = 3,  // also while waiting to retry a dropped or stalled link
  kStateComplete = 4,
  kStateStartPending = 5,  // started, transfer thread not yet running
  kStateStopPending = 6,   // the library is unloading and the transfer is being stopped
};

// Values of the information record's failure-code field; 0 while the task has not failed.
enum FailCode : std::int32_t {
  kFailNone = 0,
  kFailNoRecord = 1,            // the task-parameter record's address was 0
  kFailBadAddress = 2,          // empty or malformed address, or a scheme other than http/https;
                                // blanks and characters outside ASCII are percent-encoded first,
                                // as in a redirect's Location
  kFailBadFileName = 3,         // empty file name, or one with a path separator, "." or ".."
  kFailNoDirectory = 4,         // the save directory is empty, missing or not a directory
  kFailCannotWrite = 5,         // the file cannot be created, written or given its final name;
                                // also when a link, a FIFO or a file with a second name lies
                                // at the partial file's name, or a file that may be another
                                // user's and cannot be removed (one that can is replaced by
                                // a new file of the task's own)
  kFailDiskFull = 6,            // no space left on the device, or the file-size limit reached
  kFailCannotConnect = 7,       // the host cannot be resolved or reached
  kFailConnectionLost = 8,      // the connection broke before the whole body arrived
  kFailTimedOut = 9,            // no byte arrived for 60 seconds (a slow trickle is no stall)
  kFailTls = 10,                // the secure channel failed: its handshake, the certificate
                                // check or the set-up of the TLS library
  kFailRedirectRefused = 11,    // a redirect from https to http, to another scheme, or too many
  kFailBadResponse = 12,        // a response the library cannot use (bad range, a Content-Length
                                // that is no number, overflows or disagrees with another, a head
                                // over 300 KiB or with a line over 100 KiB), or a file that
                                // changed on the server a second time
  kFailTargetBusy = 13,         // another task of this library is writing the same file, also
                                // when it names the directory another way
  kFailNoResources = 14,        // a thread or a transfer handle could not be made
  kFailHttpStatusBase = 10000,  // 10000 + the status of an error answer (10404 for 404)
};

}  // namespace xldl
