// The one fault type of the checker.
//
// Every fault the checker raises, its own and those of the file system, is a
// CheckError whose what() is the finished message, exactly as the command-line
// front ends print it. Nothing inside the library catches one, except the
// script checker, which turns the header parser's error into its own fault.
#ifndef DFN_ERROR_H
#define DFN_ERROR_H

#include <stdexcept>

namespace dfn {

class CheckError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace dfn

#endif  // DFN_ERROR_H
