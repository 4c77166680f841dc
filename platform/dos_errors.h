// The DOS error codes the file services return and the extended error record
// (DOS function 59h) that ExtendedError reports.
#pragma once

#include <cstdint>

namespace morv::dos {

// DOS error codes the services return.
enum ErrorCode : std::uint16_t {
  kOk = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kInvalidAccessCode = 12,
  kInvalidDrive = 15,
  kCurrentDirectory = 16,
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kWriteFault = 29,  // the device failed a write (EIO)
  kReadFault = 30,   // the device failed a read (EIO)
  kSharingViolation = 32,
  kLockViolation = 33,    // the host gives no lock where one is needed
  kFileExists = 80,
  kDiskWriteError = 101,  // a write that found the disk full
};

// DOS function 59h: the last error with its class, suggested action and locus.
struct ExtendedErrorInfo {
  std::uint16_t code = 0;
  std::uint8_t errorClass = 0;
  std::uint8_t action = 0;
  std::uint8_t locus = 0;
};

}  // namespace morv::dos
