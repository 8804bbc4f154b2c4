#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Cancellable.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/Result.hpp"

namespace tarnwick::platform {

enum class ContactsAuthorizationStatus { notDetermined, restricted, denied, authorized, limited, unknown };

// The fields a read fills; the others stay empty.
enum class ContactKey { fullName, nickname, organizationName, phoneNumbers, emailAddresses, thumbnailImageData };

// One person as the store unifies them.
struct ContactRecord {
    std::string identifier;
    // The formatted full name; empty when the contact has none.
    std::string fullName;
    std::string nickname;
    std::string organizationName;
    std::vector<std::string> phoneNumbers;
    std::vector<std::string> emailAddresses;
    // Exactly as stored, never decoded.
    std::optional<Bytes> thumbnailImageData;
    bool operator==(const ContactRecord&) const = default;
};

// Which contacts a targeted read returns. The store matches more loosely than exact keys (numbers by their
// digits, names by words), so callers check what comes back.
struct ContactPredicate {
    enum class Kind { phoneNumber, emailAddress, name };
    Kind kind { Kind::name };
    std::string value;
    static ContactPredicate matchingPhoneNumber(std::string number) { return { Kind::phoneNumber, std::move(number) }; }
    static ContactPredicate matchingEmailAddress(std::string address) { return { Kind::emailAddress, std::move(address) }; }
    static ContactPredicate matchingName(std::string name) { return { Kind::name, std::move(name) }; }
};

// The user's address books. Status, the access request and the change notice are for the main thread;
// reads block and belong on a background thread.
class Contacts {
public:
    virtual ~Contacts() = default;
    virtual ContactsAuthorizationStatus authorizationStatus() const = 0;
    // Calls back on the main loop, later, with whether access was granted.
    virtual void requestAccess(std::function<void(bool granted, std::optional<Error> error)> completion) = 0;
    virtual Result<std::vector<ContactRecord>> unifiedContacts(const ContactPredicate& predicate,
                                                               const std::vector<ContactKey>& keys) const = 0;
    // Every contact in turn; an error when the store cannot be read.
    virtual Status enumerateContacts(const std::vector<ContactKey>& keys,
                                     const std::function<void(const ContactRecord&)>& each) const = 0;
    // Called on the main loop after the store changed, until cancelled.
    virtual Cancellable observeChanges(std::function<void()> handler) = 0;
};

// The record with only the fields of `keys` (and its identifier).
ContactRecord keepingKeys(ContactRecord record, const std::vector<ContactKey>& keys);
// Whether a record meets a predicate the way the stores match: a number by its digits (one written with or
// without a leading country code "1", an international "00" or a "+"), an address without regard to case,
// a name when each of its words begins a word of the full name, nickname or organisation, folding case
// and accents.
bool contactMatches(const ContactRecord& record, const ContactPredicate& predicate);

}
