/*
 * Turns the JSON text of a cluster description into an ordered set of nodes and back. Parse reads
 * the array, ExamineNode tests each element and collects its raw fields, and BuildNode hands them
 * to the ClusterNode constructor, which trims the URIs and insists that one is left. New nodes
 * gather in a local set that replaces the endpoint's own only after every element has passed.
 * NodeText does the reverse for single nodes and whole endpoints. Set order, given by the node's
 * operator<, decides the written order, which lookup hit comes first and how endpoints are
 * compared.
 */
#include "base/config/cluster_endpoint.h"

#include <utility>

#include "base/config/secret_masking.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/stringify.h"
#include "base/values/hash_table.h"
#include "base/values/mixed_array.h"

namespace ovra {

namespace {

constexpr wchar_t kClustersPrefix[] = L"clusters.";
// Characters in kClustersPrefix without the terminating zero; the two constants must change
// together.
constexpr uint64_t kClustersPrefixLength = 9;

std::wstring TrimmedText(const std::wstring& text) {
    return StringView(text).trimmed().to_string();
}

// One node object as the text form gives it, before normalisation.
struct NodeFields {
    std::wstring id;
    std::wstring master;
    std::wstring slaveDns;
    // Raw replica URI to id. Entries are added with emplace, so the first of equal URIs keeps its
    // id.
    std::map<std::wstring, std::wstring> slaves;
    // These four stay unset when their key is absent. That keeps a missing login apart from an
    // empty one, which NodeText still writes.
    std::optional<long> timeout;
    std::optional<std::wstring> login;
    std::optional<std::wstring> password;
    std::optional<std::wstring> protocol;
    AnyValue params;
};

// Callers take a null result to mean that the key is absent.
const AnyValue* MemberOf(const HashTable& object, const wchar_t* name) {
    return object.TryGetItem(StringView(name));
}

bool IsTextOrInt(const AnyValue& value) {
    return value.GetType() == AnyValue::Text || value.GetType() == AnyValue::Int;
}

// An id given as text stays as written; an integer becomes its decimal text.
std::wstring IdText(const AnyValue& value) {
    // Callers test with IsTextOrInt first, so a value that is not an integer is text here. The
    // integer 7 becomes "7".
    if (value.GetType() == AnyValue::Int) return ToWString(value.AsInt());
    return value.TextRef();
}

// Messages show this number as it is: an array where a text is expected is reported as type [5].
int TypeTag(const AnyValue& value) { return static_cast<int>(value.GetType()); }

// Examines one element. Returns the faults found (none when the element is valid) and, for a
// valid element, its fields.
std::vector<std::wstring> ExamineNode(const AnyValue& element, NodeFields& fields) {
    // Tests run in a fixed order and stop at the first fault, except that faults in replica
    // entries are collected together. The order therefore decides which message a node with
    // several faults gets.
    if (element.GetType() != AnyValue::Object)
        return {Format(L"JSON-object expected, got [%1%]", TypeTag(element))};
    const HashTable& object = element.ObjectRef();

    const AnyValue* master = MemberOf(object, L"master");
    const AnyValue* slaves = MemberOf(object, L"slaves");
    // A node may lack "master" as long as "slaves" is present; whether either holds a URI is
    // tested further down, once the types are known to be right.
    if (!master && !slaves) return {L"\"master\" key is not found"};
    if (master && master->GetType() != AnyValue::Text)
        return {Format(L"\"master\" key type [%1%] differs from \"Text\"", TypeTag(*master))};
    if (const AnyValue* id = MemberOf(object, L"id"); id && !IsTextOrInt(*id))
        return {Format(L"\"id\" key type [%1%] differs from \"Text\" or \"Int\"", TypeTag(*id))};
    const AnyValue* slaveDns = MemberOf(object, L"slave_dns");
    if (slaveDns && slaveDns->GetType() != AnyValue::Text)
        return {Format(L"\"slave_dns\" key type [%1%] differs from \"Text\"", TypeTag(*slaveDns))};
    if (slaves && slaves->GetType() != AnyValue::Array)
        return {Format(L"\"slaves\" key type [%1%] differs from \"JSON-array\"", TypeTag(*slaves))};

    // Every replica entry is tested and reported before the element's tests end.
    std::vector<std::wstring> faults;
    if (slaves) {
        const MixedArray& entries = slaves->ArrayRef();
        for (unsigned long j = 0; j < entries.Size(); ++j) {
            const AnyValue& entry = entries.GetItem(j);
            // A plain text entry has no id and is not tested for being blank; the ClusterNode
            // constructor drops blank URIs later. With ["a",{"slave":"a","id":1}] the first entry
            // wins and "a" keeps an empty id.
            if (entry.GetType() == AnyValue::Text) {
                fields.slaves.emplace(entry.TextRef(), std::wstring());
                continue;
            }
            if (entry.GetType() != AnyValue::Object) {
                faults.push_back(
                    Format(L"\"slaves\" entry type [%1%] at index %2% differs from \"Text\" or "
                           L"\"JSON-object\"",
                           TypeTag(entry), j));
                continue;
            }
            const HashTable& replica = entry.ObjectRef();
            const AnyValue* uri = MemberOf(replica, L"slave");
            if (!uri) {
                faults.push_back(Format(L"\"slave\" key is not found in slaves at index %1%", j));
                continue;
            }
            if (uri->GetType() != AnyValue::Text) {
                faults.push_back(
                    Format(L"\"slave\" key type [%1%] differs from \"Text\" in slaves at index %2%",
                           TypeTag(*uri), j));
                continue;
            }
            // Only an entirely empty URI is a fault. Blanks are not trimmed at this stage, so " "
            // goes on to the constructor.
            if (uri->TextRef().empty()) {
                faults.push_back(Format(L"cluster node slave URI is empty at index %1%", j));
                continue;
            }
            const AnyValue* replicaId = MemberOf(replica, L"id");
            if (replicaId && !IsTextOrInt(*replicaId)) {
                faults.push_back(
                    Format(L"\"id\" key type [%1%] differs from \"Text\" or \"Int\" in slaves at "
                           L"index %2%",
                           TypeTag(*replicaId), j));
                continue;
            }
            fields.slaves.emplace(uri->TextRef(), replicaId ? IdText(*replicaId) : std::wstring());
        }
    }
    // `fields.slaves` may already hold the good entries at this point. The caller must discard
    // `fields` whenever faults are returned.
    if (!faults.empty()) return faults;

    // Pairs each optional text key with the field it fills. Keys are tested in this order and the
    // first wrong type ends the examination.
    const std::pair<const wchar_t*, std::optional<std::wstring>*> texts[] = {
        {L"login", &fields.login},
        {L"password", &fields.password},
        {L"protocol", &fields.protocol}};
    for (const auto& [key, target] : texts) {
        const AnyValue* value = MemberOf(object, key);
        if (!value) continue;
        if (value->GetType() != AnyValue::Text)
            return {Format(L"\"%1%\" key type [%2%] differs from \"Text\"", StringView(key),
                           TypeTag(*value))};
        *target = value->TextRef();
    }
    if (const AnyValue* timeout = MemberOf(object, L"timeout")) {
        if (timeout->GetType() != AnyValue::Int)
            return {Format(L"\"timeout\" key type [%1%] differs from \"Int\"", TypeTag(*timeout))};
        // Only the type is tested, not the range: -5 is accepted and written back as -5.
        fields.timeout = timeout->AsInt();
    }
    if (master) fields.master = master->TextRef();
    // Catches {"master":""} and {"slaves":[]}, where the keys exist but name nothing. The texts
    // are still untrimmed, so a master of " " passes here and is refused by the ClusterNode
    // constructor.
    if (fields.master.empty() && fields.slaves.empty())
        return {L"cluster node has no master and no slaves"};

    if (const AnyValue* id = MemberOf(object, L"id")) fields.id = IdText(*id);
    if (slaveDns) fields.slaveDns = slaveDns->TextRef();
    // Taken over without a type test. A JSON null has the same effect as a missing key, since
    // NodeText leaves out null parameters.
    if (const AnyValue* params = MemberOf(object, L"params")) fields.params = *params;
    return {};
}

// Uses the constructor without credentials, because the longer one sets every optional field and
// would turn an absent login into an empty one. It also means that login, password, protocol and
// replica DNS name keep their blanks: " u " stays " u ". Raises the constructor's error when all
// URIs are blank.
ClusterNode BuildNode(NodeFields&& fields) {
    ClusterNode node(std::move(fields.id), std::move(fields.master), std::move(fields.slaves));
    node.slaveDns = std::move(fields.slaveDns);
    node.login = std::move(fields.login);
    node.password = std::move(fields.password);
    node.protocol = std::move(fields.protocol);
    node.timeout = fields.timeout;
    node.params = std::move(fields.params);
    return node;
}

// Escaping keeps the output valid JSON: the text p"q is written as "p\"q".
void AppendQuoted(std::wstring& out, const std::wstring& text) {
    out += L'"';
    AppendTo(out, detail::Escaped(StringView(text), detail::kEscapeJson));
    out += L'"';
}

// `first` is shared by all members of one object, so a comma appears only between members that are
// really written. The key is not escaped and must be a plain literal.
void AppendMember(std::wstring& out, bool& first, const wchar_t* key) {
    if (!first) out += L',';
    first = false;
    out += L'"';
    out += key;
    out += L"\":";
}

// Members come in a fixed order, so equal field values give equal text. The password is written in
// full and survives reading the text back; a message that quotes a node needs masking, as Parse
// does.
std::wstring NodeText(const ClusterNode& node) {
    std::wstring out = L"{";
    bool first = true;
    if (!node.id.empty()) {
        AppendMember(out, first, L"id");
        AppendQuoted(out, node.id);
    }
    if (node.login) {
        AppendMember(out, first, L"login");
        AppendQuoted(out, *node.login);
    }
    if (!node.master.empty()) {
        AppendMember(out, first, L"master");
        AppendQuoted(out, node.master);
    }
    if (!node.slaveDns.empty()) {
        AppendMember(out, first, L"slave_dns");
        AppendQuoted(out, node.slaveDns);
    }
    if (node.params.GetType() != AnyValue::Null) {
        AppendMember(out, first, L"params");
        out += node.params.ToString();
    }
    if (node.password) {
        AppendMember(out, first, L"password");
        AppendQuoted(out, *node.password);
    }
    if (node.protocol) {
        AppendMember(out, first, L"protocol");
        AppendQuoted(out, *node.protocol);
    }
    if (!node.slaves.empty()) {
        AppendMember(out, first, L"slaves");
        bool withIds = false;
        // One replica with an id switches the whole array to the object form. {"a":"","b":"2"}
        // gives [{"slave":"a"},{"slave":"b","id":"2"}], while {"a":""} alone gives ["a"].
        for (const auto& [uri, id] : node.slaves) withIds |= !id.empty();
        out += L'[';
        bool firstReplica = true;
        for (const auto& [uri, id] : node.slaves) {
            if (!firstReplica) out += L',';
            firstReplica = false;
            if (!withIds) {
                AppendQuoted(out, uri);
                continue;
            }
            out += L"{\"slave\":";
            AppendQuoted(out, uri);
            if (!id.empty()) {
                out += L",\"id\":";
                AppendQuoted(out, id);
            }
            out += L'}';
        }
        out += L']';
    }
    if (node.timeout) {
        AppendMember(out, first, L"timeout");
        AppendTo(out, *node.timeout);
    }
    out += L'}';
    return out;
}

// `Key` is a pointer to the text member to compare, which lets one loop serve ids and URIs. The
// scan is linear because the set is not ordered by id for nodes that have a master. The returned
// pointer refers into the set and dangles once the set is replaced or destroyed.
template <class Key>
const ClusterNode* FindNode(const std::set<ClusterNode>& nodes, const StringView& text, Key key) {
    for (const ClusterNode& node : nodes)
        if (StringView(node.*key) == text) return &node;
    return nullptr;
}

}  // namespace

ClusterNode::ClusterNode() = default;

ClusterNode::ClusterNode(std::wstring idText, std::wstring masterUri,
                         std::map<std::wstring, std::wstring> replicas)
    : id(TrimmedText(idText)), master(TrimmedText(masterUri)) {
    for (const auto& [uri, replicaId] : replicas) {
        std::wstring trimmedUri = TrimmedText(uri);
        if (trimmedUri.empty()) continue;
        // URIs that differ only in outer blanks meet here, and the one earlier in the order of the
        // untrimmed keys wins: {" a":"1","a":"2"} leaves "a" with id "1", as a blank sorts before
        // "a".
        slaves.emplace(std::move(trimmedUri), TrimmedText(replicaId));
    }
    // Tested after trimming, since only then is it known whether a URI is left.
    if (master.empty() && slaves.empty())
        detail::ThrowInternalError(L"Cluster node master URI is empty and there are no slaves");
}

// Delegates first, so ids and URIs are trimmed and tested before the rest is set. Every optional
// field ends up set, even to an empty text, and is therefore written by NodeText.
ClusterNode::ClusterNode(std::wstring loginText, std::wstring passwordText,
                         std::wstring protocolText, AnyValue parameters, std::wstring idText,
                         std::wstring masterUri, long timeoutValue,
                         std::map<std::wstring, std::wstring> replicas)
    : ClusterNode(std::move(idText), std::move(masterUri), std::move(replicas)) {
    params = std::move(parameters);
    timeout = timeoutValue;
    login = TrimmedText(loginText);
    password = TrimmedText(passwordText);
    protocol = TrimmedText(protocolText);
}

MasterReplicaMode ClusterNode::Mode() const {
    if (master.empty()) return ReplicasOnly;
    return slaves.empty() ? MasterOnly : MasterWithReplicas;
}

bool ClusterNode::operator==(const ClusterNode& other) const {
    if (master != other.master) return false;
    // Ids count only when both masters are empty: two nodes with master "m" and ids "1" and "2"
    // can be equal, but without a master they differ.
    if (master.empty() && id != other.id) return false;
    return slaveDns == other.slaveDns && slaves == other.slaves;
}

// An empty master is less than any other text, which puts nodes without a master first. Equal
// non-empty masters give false both ways, so a std::set keeps only the first of them inserted,
// even when operator== tells them apart by their replicas.
bool ClusterNode::operator<(const ClusterNode& other) const {
    if (master != other.master) return master < other.master;
    if (!master.empty()) return false;
    return id < other.id;
}

ClusterEndpoint::ClusterEndpoint(const StringView& text) {
    if (text.size() == 0) return;
    std::vector<std::wstring> messages;
    // `nodes_` is already constructed when the body runs, so Parse may fill this object directly.
    if (!Parse(text, &messages, this)) {
        detail::ThrowInternalErrorFormat(L"Cluster endpoint description has invalid format:\n%1%",
                                         detail::Joined(messages, L";\n"));
    }
}

bool ClusterEndpoint::Parse(const StringView& text, std::vector<std::wstring>* errors,
                            ClusterEndpoint* out) {
    // `errors` may be null; the faults then show only in the return value.
    auto report = [errors](std::wstring message) {
        if (errors) errors->push_back(std::move(message));
    };
    const StringView trimmed = text.trimmed();
    if (trimmed.size() == 0) {
        // Blank text is valid and means no nodes, so old nodes are removed rather than kept.
        if (out) out->nodes_.clear();
        return true;
    }
    // Tested ahead of the reader, so that text of another kind, such as {}, gives this one short
    // message.
    if (trimmed[0] != L'[') {
        report(L"JSON-array expected");
        return false;
    }
    MixedArray elements;
    // The reader quotes the whole text in its messages; passwords are masked there.
    const auto readerError = [&](const std::wstring& message) {
        report(detail::MaskPasswordMembers(message));
    };
    // Starts as the failure value: when the reader throws, the assignment is skipped and the test
    // after the handler still sees a failure.
    unsigned long end = MixedArray::NPOS;
    try {
        end = elements.FromString(trimmed, readerError);
    } catch (const Exception& e) {
        // A malformed Unicode escape is raised by the reader instead of reported; faulty text
        // never makes Parse throw.
        readerError(e.ErrorMessage());
    }
    if (end == MixedArray::NPOS) return false;

    bool valid = true;
    std::set<ClusterNode> nodes;
    // A fault does not end the loop, so one call reports the faults of all elements.
    for (unsigned long i = 0; i < elements.Size(); ++i) {
        const AnyValue& element = elements.GetItem(i);
        NodeFields fields;
        const std::vector<std::wstring> faults = ExamineNode(element, fields);
        if (!faults.empty()) {
            valid = false;
            // The element is written out again from its parsed value and masked once, and all its
            // messages share that text.
            const std::wstring shown = detail::MaskPasswordMembers(element.ToString());
            for (const std::wstring& fault : faults) {
                report(
                    Format(L"Node with index \"%1%\" and value \"%2%\" has unexpected value: %3%",
                           i, shown, fault));
            }
            continue;
        }
        // Building stops after the first fault, because the result is dropped anyway. Without
        // `out` nothing is built, so a node with only blank URIs counts as valid in a pure check.
        // Of [{"master":"m"},{"master":"m","id":"x"}] the set keeps the first.
        if (out && valid) nodes.insert(BuildNode(std::move(fields)));
    }
    // The only place where parsed nodes reach the caller. An error raised while building leaves
    // `out` untouched as well.
    if (valid && out) out->nodes_ = std::move(nodes);
    return valid;
}

std::optional<MasterReplicaMode> ClusterEndpoint::Mode() const {
    if (nodes_.empty()) return std::nullopt;
    const MasterReplicaMode first = nodes_.begin()->Mode();
    // A mixed set gives the same answer, so the other nodes need not be looked at.
    if (first == MasterWithReplicas) return first;
    // A node with only a master beside one with only replicas yields MasterWithReplicas, although
    // neither node has that mode itself.
    for (const ClusterNode& node : nodes_)
        if (node.Mode() != first) return MasterWithReplicas;
    return first;
}

// Ids need not be unique among nodes with a master; the one with the smallest master URI is
// returned.
const ClusterNode* ClusterEndpoint::TryFindNodeByMasterID(const StringView& text) const {
    return FindNode(nodes_, text, &ClusterNode::id);
}

// An empty text finds the first node without a master.
const ClusterNode* ClusterEndpoint::TryFindNodeByMasterURI(const StringView& text) const {
    return FindNode(nodes_, text, &ClusterNode::master);
}

// The reference points into this endpoint and is valid only as long as its nodes are not replaced.
const ClusterNode& ClusterEndpoint::FindNodeByMasterID(const StringView& text) const {
    const ClusterNode* node = TryFindNodeByMasterID(text);
    if (!node) detail::ThrowInternalErrorFormat(L"Node with master ID \"%1%\" not found", text);
    return *node;
}

const ClusterNode& ClusterEndpoint::FindNodeByMasterURI(const StringView& text) const {
    const ClusterNode* node = TryFindNodeByMasterURI(text);
    if (!node) detail::ThrowInternalErrorFormat(L"Node with master URI \"%1%\" not found", text);
    return *node;
}

bool ClusterEndpoint::operator==(const ClusterEndpoint& other) const {
    // Equal sizes also guarantee that `it` stays within the other set in the loop below.
    if (nodes_.size() != other.nodes_.size()) return false;
    auto it = other.nodes_.begin();
    for (const ClusterNode& node : nodes_)
        if (node != *it++) return false;
    return true;
}

StringView BuildClusterEndpointParameterName(const Allocator<wchar_t>& out,
                                             const StringView& name) {
    // The bare prefix, exactly nine characters, passes unchanged. "clusters" without the dot is
    // too short and becomes "clusters.clusters".
    if (name.size() >= kClustersPrefixLength && name.starts_with(kClustersPrefix))
        return detail::WriteText(out, name.data(), name.size());
    return WriteFormatted<wchar_t>(out, L"%1%%2%", StringView(kClustersPrefix), name);
}

std::wstring BuildClusterEndpointParameterName(const StringView& name) {
    std::wstring result;
    {
        detail::ContainerAppendScope<std::wstring> scope(result);
        // The other overload writes into the allocator that the scope supplies; the inner block
        // destroys the scope before the string is returned.
        scope.Append(
            [&](const Allocator<wchar_t>& out) { BuildClusterEndpointParameterName(out, name); });
    }
    return result;
}

void Stringify<ClusterNode, void>::ToString(const Allocator<wchar_t>& out,
                                            const ClusterNode& node) {
    const std::wstring text = NodeText(node);
    detail::WriteText(out, text.data(), text.size());
}

void Stringify<ClusterEndpoint, void>::ToString(const Allocator<wchar_t>& out,
                                                const ClusterEndpoint& endpoint) {
    std::wstring text;
    // Two brackets plus a guess of 64 characters per node, 194 for three nodes. Longer text merely
    // makes the string grow.
    text.reserve(2 + 64 * endpoint.Nodes().size());
    text += L'[';
    bool first = true;
    for (const ClusterNode& node : endpoint.Nodes()) {
        if (!first) text += L',';
        first = false;
        text += NodeText(node);
    }
    text += L']';
    detail::WriteText(out, text.data(), text.size());
}

void Stringify<MasterReplicaMode, void>::ToString(const Allocator<wchar_t>& out,
                                                  MasterReplicaMode mode) {
    // Stays empty for a number outside the three modes, since the switch has no default branch.
    const wchar_t* text = L"";
    switch (mode) {
        case MasterWithReplicas:
            text = L"мастер/реплика";
            break;
        case MasterOnly:
            text = L"мастер";
            break;
        case ReplicasOnly:
            text = L"реплика";
            break;
    }
    detail::WriteText(out, text, detail::CStringLength(text));
}

ClusterEndpoint DeStringify<ClusterEndpoint, void>::FromString(const StringView& text) {
    return ClusterEndpoint(text);
}

}  // namespace ovra
