// The installer's option sets: every setting that reaches the installer from outside is an
// optional value that carries its own name and a hidden flag, so that one walk over the
// fields can read, merge, log or write them.
//
//   InstallerProgramOptionsData options;
//   options.mode.value = InstallerMode::FULL_INSTALL;
//   VisitFields(options, [](auto& field) { Use(field.name, field.value); });
//
// The visiting order of each set is fixed: it is the order of the command-line
// registration, the options file, the merge, the option log and every command line built
// from a set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace ovra::zenkard {

// The run mode. Any other number may be stored; the option check refuses it.
enum class InstallerMode : int32_t {
    PORTABLE = 0,
    FULL_INSTALL = 1,
    CHECK_UPDATE = 2,
    SELF_UPDATE = 3,
    DO_UPDATE = 4,
    LAUNCHER = 5,
    ASK_UPDATE = 6,
};

// The generation of the installer that started a maintenance run; 0 (also when absent)
// together with DO_UPDATE marks a call from an old maintenance copy.
enum class InstallerModeVersion : int32_t { Legacy = 0, Current = 1 };

// The kind of application.
enum class InstallerTarget : int32_t {
    KvetAdmin = 0,
    KvetAdminOperator = 1,
    KvetAdminInstaller = 2
};

// The update-server environment.
enum class ServerType : int32_t { Development = 0, Test = 1, Test2 = 2, Fix = 3, Production = 4 };

// The connection side of the launched application, passed on unchanged.
enum class XQConnectionSide : int32_t { Client = 0, Operator = 1 };

// The client application's name and the name of its product folder.
extern const std::wstring ClientAppName;

// The mode's name ("PORTABLE", ..., "ASK_UPDATE"); "<unknown mode N>" for any other value.
std::wstring ToString(InstallerMode mode);

// One option: its value (empty when not given), its name (the long command-line name, the
// options-file key and the log name) and whether the option log hides the value.
template <class T>
struct OptionField {
    using ValueType = T;

    explicit OptionField(std::wstring n, bool h = false) : name(std::move(n)), hidden(h) {}

    bool IsSet() const { return value.has_value(); }

    std::optional<T> value;
    std::wstring name;
    bool hidden = false;
};

// The options the installer hands on to the application it starts.
struct CommonProgramOptionsData {
    OptionField<std::wstring> guid{L"guid"};
    OptionField<unsigned int> connect{L"connect"};
    OptionField<XQConnectionSide> role{L"role"};
    // A session secret: the option log hides it.
    OptionField<std::wstring> sid{L"sid", true};
    OptionField<ServerType> server_type{L"server_type"};
    OptionField<bool> just_run{L"just_run"};
    OptionField<int> sess_id{L"sess_id"};
    OptionField<std::wstring> service{L"service"};
};

// The installer's own options: the shared block, then 14 more, 22 in all.
struct InstallerProgramOptionsData : CommonProgramOptionsData {
    OptionField<bool> version{L"version"};
    OptionField<bool> suicide{L"suicide"};
    OptionField<bool> debug{L"debug"};
    OptionField<std::wstring> config{L"config"};
    OptionField<InstallerTarget> target{L"target"};
    OptionField<std::wstring> log_file{L"log_file"};
    OptionField<std::wstring> install_path{L"install_path"};
    OptionField<std::wstring> archive_file{L"archive_file"};
    OptionField<std::wstring> installer_archive_file{L"installer_archive_file"};
    OptionField<bool> unprivileged{L"unprivileged"};
    OptionField<std::wstring> cur_version{L"cur_version"};
    OptionField<InstallerMode> mode{L"mode"};
    OptionField<std::wstring> app_version{L"app_version"};
    OptionField<InstallerModeVersion> installer_mode_version{L"installer_mode_version"};
};

// The options of the application the installer launches: the shared block, then 34 more.
// "login_pass" carries a password and "proxy" may carry credentials: the log hides both.
struct AppProgramOptionsData : CommonProgramOptionsData {
    OptionField<bool> version{L"version"};
    OptionField<bool> norestart{L"norestart"};
    OptionField<std::wstring> config{L"config"};
    OptionField<bool> target{L"target"};
    OptionField<std::wstring> app_version{L"app_version"};
    OptionField<bool> debug{L"debug"};
    OptionField<bool> test_server{L"test-server"};
    OptionField<bool> force_update{L"force_update"};
    OptionField<bool> no_update{L"no_update"};
    OptionField<bool> tcp_only{L"tcp_only"};
    OptionField<bool> udp_only{L"udp_only"};
    OptionField<bool> turn_only{L"turn_only"};
    OptionField<unsigned int> mtu{L"mtu"};
    OptionField<unsigned long> bitrate{L"bitrate"};
    OptionField<int> fps{L"fps"};
    OptionField<int> threads{L"threads"};
    OptionField<std::wstring> proxy{L"proxy", true};
    OptionField<std::wstring> on_updating{L"on_updating"};
    OptionField<std::wstring> on_update_end{L"on_update_end"};
    OptionField<int> forced_rendering_type{L"forced_rendering_type"};
    OptionField<int> forced_window_backend{L"forced_window_backend"};
    OptionField<std::wstring> forced_capturer{L"forced_capturer"};
    OptionField<bool> poll_events{L"poll_events"};
    OptionField<std::wstring> xq_address{L"xq_address"};
    OptionField<bool> stun_only{L"stun_only"};
    OptionField<std::wstring> login_pass{L"login_pass", true};
    OptionField<int> two_step_timeout{L"two_step_timeout"};
    OptionField<bool> multi_start{L"multi_start"};
    OptionField<bool> force_set_double_start{L"force_set_double_start"};
    OptionField<bool> portable{L"portable"};
    OptionField<bool> service_mode{L"service_mode"};
    OptionField<bool> suicide{L"suicide"};
    OptionField<std::wstring> log_file{L"log_file"};
    OptionField<bool> no_privilege{L"no_privilege"};
};

// A list of member pointers: the fields of one set in their visiting order. A plain list
// costs every file that includes this header far less to compile than a tuple of 42 types.
template <auto... Members>
struct FieldList {};

// The fields of each set in its visiting order. The shared block walked on its own: guid,
// connect, role, sid, server_type, sess_id, just_run, service.
template <class Data>
constexpr auto FieldsOf();

template <>
constexpr auto FieldsOf<CommonProgramOptionsData>() {
    using C = CommonProgramOptionsData;
    return FieldList<&C::guid, &C::connect, &C::role, &C::sid, &C::server_type, &C::sess_id,
                     &C::just_run, &C::service>{};
}

// The installer's 22 options: version, suicide, debug, config, target, log_file,
// install_path, archive_file, installer_archive_file, unprivileged, cur_version, mode,
// installer_mode_version, app_version, then the shared block.
template <>
constexpr auto FieldsOf<InstallerProgramOptionsData>() {
    using I = InstallerProgramOptionsData;
    using C = CommonProgramOptionsData;
    return FieldList<&I::version, &I::suicide, &I::debug, &I::config, &I::target, &I::log_file,
                     &I::install_path, &I::archive_file, &I::installer_archive_file,
                     &I::unprivileged, &I::cur_version, &I::mode, &I::installer_mode_version,
                     &I::app_version, &C::guid, &C::connect, &C::role, &C::sid, &C::server_type,
                     &C::sess_id, &C::just_run, &C::service>{};
}

// The launched application's 42 options, in the order of its command line.
template <>
constexpr auto FieldsOf<AppProgramOptionsData>() {
    using A = AppProgramOptionsData;
    using C = CommonProgramOptionsData;
    return FieldList<&A::debug, &A::test_server, &A::force_update, &A::no_update, &A::tcp_only,
                     &A::udp_only, &A::turn_only, &A::mtu, &A::proxy, &A::on_updating,
                     &A::on_update_end, &A::version, &A::norestart, &A::forced_rendering_type,
                     &A::forced_window_backend, &A::forced_capturer, &A::bitrate, &A::fps,
                     &A::threads, &A::poll_events, &A::xq_address, &A::stun_only, &A::login_pass,
                     &A::config, &A::multi_start, &A::force_set_double_start, &A::portable,
                     &A::service_mode, &A::suicide, &A::log_file, &A::no_privilege, &A::target,
                     &A::app_version, &A::two_step_timeout, &C::guid, &C::connect, &C::role,
                     &C::sid, &C::server_type, &C::sess_id, &C::just_run, &C::service>{};
}

namespace detail {

template <class Data, class Visitor, auto... Members>
void VisitFieldList(Data& data, Visitor& visitor, FieldList<Members...>) {
    (visitor(data.*Members), ...);
}

template <class Data, class Visitor, auto... Members>
void VisitFieldPairList(Data& a, const Data& b, Visitor& visitor, FieldList<Members...>) {
    (visitor(a.*Members, b.*Members), ...);
}

}  // namespace detail

// Calls `visitor(field)` once per field of the set, in its visiting order.
template <class Data, class Visitor>
void VisitFields(Data& data, Visitor&& visitor) {
    detail::VisitFieldList(data, visitor, FieldsOf<std::remove_const_t<Data>>());
}

// Walks two sets of one type side by side: `visitor(a's field, b's same field)`.
template <class Data, class Visitor>
void VisitFieldPairs(Data& a, const Data& b, Visitor&& visitor) {
    detail::VisitFieldPairList(a, b, visitor, FieldsOf<std::remove_const_t<Data>>());
}

// Takes every field that `overrides` has set, leaving the others as they are.
template <class Data>
void MergeOptions(Data& base, const Data& overrides) {
    VisitFieldPairs(base, overrides, [](auto& target, const auto& source) {
        if (source.value) target.value = source.value;
    });
}

}  // namespace ovra::zenkard
