// Format recognition: which target vector, if any, understands a file.
#include "core/libkelv.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reader messages of a recognition in progress. Every target tried reads
// the file and may report the same fault, and a nested recognition (an
// archive's first member) reports into the same list: the outermost one
// passes each distinct message on once, when it is done.
struct held_messages {
  int depth = 0;
  kelv_error_handler_type handler = nullptr;
  std::vector<std::string> texts;
};
held_messages held;
bool failed_recognition_reported = true;

void hold_message(const char *fmt, ...) {
  va_list ap, again;
  va_start(ap, fmt);
  va_copy(again, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  va_end(again);
  held.texts.push_back(std::move(text));
}

// Gives the handler back, and to it the distinct messages held, unless
// the recognition failed for a caller that wants none of those.
void pass_on(bool recognised) {
  _kelv_error_handler = held.handler;
  std::vector<std::string> texts = std::move(held.texts);
  held.texts.clear();
  if (!recognised && !failed_recognition_reported) return;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    bool repeated = false;
    for (std::size_t j = 0; j < i && !repeated; ++j) repeated = texts[j] == texts[i];
    if (!repeated) _kelv_error_handler("%s", texts[i].c_str());
  }
}

// Holds the messages for the time of one recognition.
class message_hold {
 public:
  message_hold() {
    if (held.depth++ == 0) {
      held.handler = _kelv_error_handler;
      _kelv_error_handler = hold_message;
    }
  }
  ~message_hold() {
    if (--held.depth == 0) pass_on(recognised);
  }
  message_hold(const message_hold &) = delete;
  message_hold &operator=(const message_hold &) = delete;
  bool recognised = false;
};

bool readable(const kelv *abfd) {
  return abfd->direction == read_direction || abfd->direction == both_direction;
}

bool valid_format(kelv_format f) {
  return static_cast<int>(f) >= static_cast<int>(kelv_unknown) &&
         static_cast<int>(f) < static_cast<int>(kelv_type_end);
}

}  // namespace

bool kelv_check_format(kelv *abfd, kelv_format format) {
  return kelv_check_format_matches(abfd, format, nullptr);
}

namespace {

bool recognise(kelv *abfd, kelv_format format, char ***matching);

}  // namespace

bool kelv_check_format_matches(kelv *abfd, kelv_format format, char ***matching) {
  message_hold hold;
  hold.recognised = recognise(abfd, format, matching);
  return hold.recognised;
}

void kelv_set_failed_recognition_messages(bool reported) { failed_recognition_reported = reported; }

void _kelv_pass_on_held_messages() {
  if (held.depth == 0) return;
  held.depth = 0;
  pass_on(true);
}

namespace {

// A partial answer's recogniser, run again from TDATA: later candidates
// have replaced the private data it made (an archive's header data and
// map), and on the same partial answer it leaves them in place. The
// vector, or null (error set) when the file no longer answers so.
const kelv_target *recognise_again(kelv *abfd, const kelv_target *targ, kelv_format format,
                                   void *tdata) {
  abfd->xvec = targ;
  abfd->tdata.any = tdata;
  if (kelv_seek(abfd, 0, SEEK_SET) != 0) return nullptr;
  kelv_set_error(kelv_error_wrong_format);
  if (const kelv_target *whole = targ->_kelv_check_format[format](abfd); whole != nullptr)
    return whole;
  kelv_error_type err = kelv_get_error();
  if (err == kelv_error_wrong_object_format || err == kelv_error_file_ambiguously_recognized)
    return targ;
  if (err == kelv_error_wrong_format) kelv_set_error(kelv_error_file_not_recognized);
  return nullptr;
}

bool recognise(kelv *abfd, kelv_format format, char ***matching) {
  if (!readable(abfd) || !valid_format(abfd->format) || !valid_format(format)) {
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }

  if (abfd->format != kelv_unknown) return abfd->format == format;

  // Candidates: the first half holds full matches, the second partial ones.
  const unsigned int n_entries = _kelv_target_vector_entries;
  const kelv_target **matching_vector = nullptr;
  if (matching != nullptr) {
    *matching = nullptr;
    matching_vector = static_cast<const kelv_target **>(
        kelv_malloc(sizeof(*matching_vector) * 2 * n_entries));
    if (matching_vector == nullptr) return false;
  }

  const kelv_target *save_targ = abfd->xvec;
  // A partial match leaves its private data on the descriptor (see below),
  // so a recognition that ends without a match puts back what was there.
  void *const save_tdata = abfd->tdata.any;
  abfd->format = format;

  auto fail = [&]() {
    abfd->xvec = save_targ;
    abfd->tdata.any = save_tdata;
    abfd->format = kelv_unknown;
    free(matching_vector);
    return false;
  };

  const kelv_target *right_targ = nullptr;
  if (!abfd->target_defaulted && abfd->xvec != nullptr) {
    if (kelv_seek(abfd, 0, SEEK_SET) != 0) return fail();
    right_targ = abfd->xvec->_kelv_check_format[format](abfd);
    if (right_targ != nullptr) {
      abfd->xvec = right_targ;
      free(matching_vector);
      return true;
    }
    // An archive probe under the binary target would take any file.
    if (format == kelv_archive && save_targ == kelv_catch_all_vector) {
      fail();
      kelv_set_error(kelv_error_file_not_recognized);
      return false;
    }
  }

  int match_count = 0;
  int ar_match_index = static_cast<int>(n_entries);
  const kelv_target *ar_right_targ = nullptr;
  right_targ = nullptr;

  for (const kelv_target *const *target = kelv_target_vector; *target != nullptr; ++target) {
    // The binary vector takes any file; it is used only when named.
    if (*target == kelv_catch_all_vector) continue;

    abfd->xvec = *target;
    if (kelv_seek(abfd, 0, SEEK_SET) != 0) return fail();

    kelv_set_error(kelv_error_wrong_format);
    const kelv_target *temp = (*target)->_kelv_check_format[format](abfd);

    if (temp != nullptr) {
      // The default vector wins at once over anything found before it.
      if (temp == kelv_default_vector[0]) {
        match_count = 1;
        right_targ = temp;
        if (matching_vector != nullptr) matching_vector[0] = temp;
        break;
      }
      if (matching_vector != nullptr) matching_vector[match_count] = temp;
      ++match_count;
      right_targ = temp;
    } else {
      kelv_error_type err = kelv_get_error();
      if (err == kelv_error_wrong_object_format ||
          err == kelv_error_file_ambiguously_recognized) {
        // Right format, wrong contents (an archive of foreign objects).
        if (ar_right_targ != kelv_default_vector[0]) ar_right_targ = *target;
        if (matching_vector != nullptr && ar_match_index < static_cast<int>(2 * n_entries))
          matching_vector[ar_match_index] = *target;
        ++ar_match_index;
      } else if (err != kelv_error_wrong_format) {
        return fail();
      }
    }
  }

  bool partial = match_count == 0;
  if (partial) {
    // Only partial matches: the default one, or all of them.
    if (ar_right_targ == kelv_default_vector[0] && ar_right_targ != nullptr) {
      right_targ = ar_right_targ;
      match_count = 1;
    } else {
      match_count = ar_match_index - static_cast<int>(n_entries);
      right_targ = ar_right_targ;
      if (matching_vector != nullptr && match_count > 1)
        memmove(matching_vector, matching_vector + n_entries,
                static_cast<size_t>(match_count) * sizeof(*matching_vector));
    }
  }

  if (match_count > 1 && matching_vector != nullptr) {
    for (const kelv_target *const *assoc = kelv_associated_vector; *assoc != nullptr; ++assoc) {
      for (int i = 0; i < match_count; ++i) {
        if (matching_vector[i] == *assoc) {
          right_targ = *assoc;
          match_count = 1;
          break;
        }
      }
      if (match_count == 1) break;
    }
  }

  if (match_count == 1 && partial) {
    right_targ = recognise_again(abfd, right_targ, format, save_tdata);
    if (right_targ == nullptr) return fail();
  }

  if (match_count == 1) {
    abfd->xvec = right_targ;
    free(matching_vector);
    return true;
  }

  abfd->xvec = save_targ;
  abfd->tdata.any = save_tdata;
  abfd->format = kelv_unknown;
  if (match_count == 0) {
    kelv_set_error(kelv_error_file_not_recognized);
    free(matching_vector);
    return false;
  }

  kelv_set_error(kelv_error_file_ambiguously_recognized);
  if (matching != nullptr) {
    // The caller gets the candidates' names, in list order, NULL-terminated.
    const char *found[2 * 18];
    for (int i = 0; i < match_count; ++i) found[i] = matching_vector[i]->name;
    auto **names = static_cast<char **>(static_cast<void *>(matching_vector));
    for (int i = 0; i < match_count; ++i) names[i] = const_cast<char *>(found[i]);
    names[match_count] = nullptr;
    *matching = names;
  }
  return false;
}

}  // namespace

bool kelv_set_format(kelv *abfd, kelv_format format) {
  if (readable(abfd) || !valid_format(abfd->format) || !valid_format(format) ||
      abfd->xvec == nullptr) {
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }
  if (abfd->format != kelv_unknown) return abfd->format == format;

  abfd->format = format;
  if (!abfd->xvec->_kelv_set_format[format](abfd)) {
    abfd->format = kelv_unknown;
    return false;
  }
  return true;
}

const char *kelv_format_string(kelv_format format) {
  if (!valid_format(format)) return "invalid";
  switch (format) {
    case kelv_object: return "object";
    case kelv_archive: return "archive";
    case kelv_core: return "core";
    default: return "unknown";
  }
}
