// The consent platform: consent information, the consent form overlay and the stored status.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "ads_sdk/runtime.h"
#include "engine/log.h"
#include "platform/web.h"

namespace tq::ads {

using detail::runtime;

namespace detail {

namespace {

// In a browser the data directory lives in memory until the page copies it to the
// browser's storage: a change to the consent file is copied at once, as the settings are.
void saved_to_storage() {
#ifdef __EMSCRIPTEN__
  web::persist_files();
#endif
}

std::filesystem::path consent_path(const Runtime& rt) {
  return std::filesystem::path(rt.config.data_dir) / std::string(kConsentFileName);
}

// Inverse of ump::name(), found by comparing against it, so the spelling lives in one place. A
// status missing from this list could be written but not read back.
std::optional<ump::ConsentStatus> status_from_name(std::string_view text) {
  for (auto s : {ump::ConsentStatus::kUnknown, ump::ConsentStatus::kNotRequired,
                 ump::ConsentStatus::kRequired, ump::ConsentStatus::kObtained}) {
    if (ump::name(s) == text) return s;
  }
  return std::nullopt;
}

}  // namespace

// Starts from a default state, so each early return leaves the defaults in force. Whether a form
// is available is not stored in the file; update() works it out again.
void read_consent_file(Runtime& rt) {
  rt.consent = ConsentState{};
  if (rt.config.data_dir.empty()) return;
  const std::filesystem::path path = consent_path(rt);
  std::ifstream in(path);
  if (!in) return;  // first run: nothing stored yet
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
  // fails the check below.
  const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
  std::optional<ump::ConsentStatus> status;
  std::optional<ConsentAnswer> completed;
  bool ok = doc.is_object() && doc.contains("status") && doc["status"].is_string();
  if (ok) {
    status = status_from_name(doc["status"].get<std::string>());
    ok = status.has_value();
  }
  // A missing or null answer means no form was completed. An unknown answer rejects the whole
  // file, its valid status included.
  if (ok && doc.contains("form_answer") && !doc["form_answer"].is_null()) {
    const nlohmann::json& answer = doc["form_answer"];
    if (answer == "accept") {
      completed = ConsentAnswer::kAccept;
    } else if (answer == "decline") {
      completed = ConsentAnswer::kDecline;
    } else {
      ok = false;
    }
  }
  if (!ok) {
    log_error("ads: ignoring the unreadable consent file " + path.string() +
              "; consent will be asked again");
    return;
  }
  // Assigned only once both fields have passed, so a half-valid file changes nothing.
  rt.consent.status = *status;
  rt.consent.completed = completed;
}

// After an accepted form the file holds {"form_answer":"accept","status":"Obtained"}; with no
// completed form the answer is null.
void write_consent_file(const Runtime& rt) {
  if (rt.config.data_dir.empty()) return;
  nlohmann::json doc;
  doc["status"] = std::string(ump::name(rt.consent.status));
  if (rt.consent.completed) {
    doc["form_answer"] = *rt.consent.completed == ConsentAnswer::kAccept ? "accept" : "decline";
  } else {
    doc["form_answer"] = nullptr;
  }
  // Write a sibling and rename it over the old file, so a crash never leaves half a file.
  const std::filesystem::path path = consent_path(rt);
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    // The inner scope closes the stream before the rename, which some platforms refuse on an open
    // file.
    std::ofstream out(temp, std::ios::trunc);
    out << doc.dump() << '\n';
    // Flushing brings a write error out before the check; on failure the return leaves the old
    // file in place.
    out.flush();
    if (!out) {
      log_error("ads: cannot write the consent file " + temp.string());
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) log_error("ads: cannot write the consent file " + path.string() + ": " + ec.message());
  saved_to_storage();
}

void remove_consent_file(const Runtime& rt) {
  if (rt.config.data_dir.empty()) return;
  std::error_code ec;
  // Removing a file that does not exist is not an error here, so a reset before anything was
  // stored logs nothing.
  std::filesystem::remove(consent_path(rt), ec);
  if (ec) {
    log_error("ads: cannot remove the consent file " + consent_path(rt).string() + ": " +
              ec.message());
  }
  saved_to_storage();
}

// The first answer wins: a second call for the same session finds it closed and returns. A
// dismissal changes neither the status nor the file, yet the handler still gets no error, so
// callers must look at the consent status to learn the outcome.
void finish_consent_form(const std::shared_ptr<AdSession>& session, ConsentAnswer answer) {
  Runtime& rt = runtime();
  if (!session->open) return;
  session->open = false;
  // The overlay is let go before the handler is posted, so the handler can show another form.
  if (rt.overlay == session) rt.overlay.reset();
  if (answer != ConsentAnswer::kDismiss) {
    // A completed form counts as obtained consent, personalised or not.
    rt.consent.status = ump::ConsentStatus::kObtained;
    rt.consent.completed = answer;
    write_consent_file(rt);
  }
  rt.post(0, [done = session->form_done] { call(done, std::nullopt); });
}

}  // namespace detail

namespace ump {

namespace {

FormError form_error(FormErrorCode code, std::string message) {
  return FormError{static_cast<int>(code), std::move(message)};
}

// Hands even an immediate refusal to the runtime's queue, so the handler gets its answer the same
// way as after a real form.
void answer_later(double delay, CompletionHandler handler, std::optional<FormError> error) {
  runtime().post(delay, [handler = std::move(handler), error = std::move(error)] {
    detail::call(handler, error);
  });
}

// The handler is copied because either the load error or show() may need it. The form may go away
// after show(), since what stays pending holds the session and not the form.
void load_and_show(CompletionHandler handler) {
  ConsentForm::load([handler](std::shared_ptr<ConsentForm> form, std::optional<FormError> error) {
    if (error) return detail::call(handler, std::move(error));
    form->show(handler);
  });
}

}  // namespace

std::string_view name(ConsentStatus status) {
  switch (status) {
    case ConsentStatus::kUnknown:
      return "Unknown";
    case ConsentStatus::kNotRequired:
      return "NotRequired";
    case ConsentStatus::kRequired:
      return "Required";
    case ConsentStatus::kObtained:
      return "Obtained";
  }
  return "Unknown";
}

std::string FormError::to_string() const {
  return "Error " + std::to_string(code) + ": " + message;
}

// A debug geography overrides the configured region: region kEea with debug kNotEea ends as
// NotRequired. Region and failure are fixed at the call, while the consent state is read when the
// answer is due. A failed update leaves the earlier status as it was.
void ConsentInformation::update(const ConsentRequestParameters& parameters,
                                CompletionHandler handler) {
  detail::Runtime& rt = runtime();
  bool eea = rt.config.region == Region::kEea;
  switch (parameters.consent_debug_settings.debug_geography) {
    case DebugGeography::kEea:
      eea = true;
      break;
    case DebugGeography::kNotEea:
      eea = false;
      break;
    case DebugGeography::kDisabled:
      break;
  }
  const bool fails = !rt.config.update_ok;
  rt.post(rt.config.delay_seconds, [handler = std::move(handler), eea, fails] {
    detail::Runtime& rt = runtime();
    if (fails) {
      detail::call(handler, form_error(FormErrorCode::kNetworkError,
                                       "Error requesting consent information: the consent "
                                       "server could not be reached."));
      return;
    }
    detail::ConsentState& consent = rt.consent;
    if (eea) {
      // A form completed earlier, accepted or declined, keeps the status at Obtained, so the
      // player is not asked again. The answer also survives an update outside the region, which
      // changes only the status and the availability.
      consent.status = consent.completed ? ConsentStatus::kObtained : ConsentStatus::kRequired;
      consent.form_available = true;
    } else {
      consent.status = ConsentStatus::kNotRequired;
      consent.form_available = false;
    }
    detail::write_consent_file(rt);
    detail::call(handler, std::nullopt);
  });
}

void ConsentInformation::reset() {
  detail::Runtime& rt = runtime();
  rt.consent = detail::ConsentState{};
  detail::remove_consent_file(rt);
}

ConsentStatus ConsentInformation::consent_status() {
  return runtime().consent.status;
}

// Declining also ends as Obtained, so this is true after either answer; it does not tell whether
// ads may be personalised.
bool ConsentInformation::can_request_ads() {
  const ConsentStatus s = runtime().consent.status;
  return s == ConsentStatus::kObtained || s == ConsentStatus::kNotRequired;
}

bool ConsentInformation::is_consent_form_available() {
  return runtime().consent.form_available;
}

void ConsentForm::load(LoadHandler handler) {
  detail::Runtime& rt = runtime();
  const bool fails = !rt.config.form_ok;
  rt.post(rt.config.delay_seconds, [handler = std::move(handler), fails] {
    if (fails) {
      detail::call(
          handler, nullptr,
          form_error(FormErrorCode::kInternalError, "The consent form could not be loaded."));
    } else if (!runtime().consent.form_available) {
      detail::call(handler, nullptr,
                   form_error(FormErrorCode::kInvalidOperation,
                              "No consent form is available: update the consent information "
                              "first, in a region that requires consent."));
    } else {
      detail::call(handler, std::shared_ptr<ConsentForm>(new ConsentForm()), std::nullopt);
    }
  });
}

// A form can be shown once. The refusals below come before `used_` is set, so a form turned away
// because something else is on screen can be tried again later.
void ConsentForm::show(CompletionHandler handler) {
  detail::Runtime& rt = runtime();
  if (used_) {
    return answer_later(
        0, std::move(handler),
        form_error(FormErrorCode::kInvalidOperation, "This consent form has already been shown."));
  }
  if (!rt.config.form_ok) {
    return answer_later(
        0, std::move(handler),
        form_error(FormErrorCode::kInternalError, "The consent form could not be shown."));
  }
  if (rt.overlay) {
    return answer_later(
        0, std::move(handler),
        form_error(FormErrorCode::kInvalidOperation, "Another ad or form is already on screen."));
  }
  used_ = true;
  auto session = std::make_shared<detail::AdSession>();
  session->kind = OverlayKind::kConsentForm;
  session->form_done = std::move(handler);
  rt.overlay = session;
  // In an interactive run nothing is scheduled, and the session stays open until
  // finish_consent_form() is called for it. Otherwise the configured answer is read when it falls
  // due.
  if (!rt.config.interactive) {
    rt.post(rt.config.answer_seconds,
            [session] { detail::finish_consent_form(session, runtime().config.consent); });
  }
}

// Any status but Required, Unknown included, succeeds without showing a form, so update() has to
// finish first for the status to mean anything.
void ConsentForm::load_and_show_consent_form_if_required(CompletionHandler handler) {
  if (runtime().consent.status != ConsentStatus::kRequired) {
    return answer_later(0, std::move(handler), std::nullopt);
  }
  load_and_show(std::move(handler));
}

// Goes by availability and not by status, so a player who has already answered can open the form
// again. A new answer replaces the stored one; a dismissal keeps it.
void ConsentForm::show_privacy_options_form(CompletionHandler handler) {
  if (!runtime().consent.form_available) {
    return answer_later(0, std::move(handler),
                        form_error(FormErrorCode::kInvalidOperation,
                                   "Privacy options are not required for this user."));
  }
  load_and_show(std::move(handler));
}

}  // namespace ump
}  // namespace tq::ads
