#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimContacts.hpp"
#include "Tarnwick/Communication/ContactNameResolver.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"

namespace tarnwick {
namespace {

using platform::ContactRecord;
using platform::ContactsAuthorizationStatus;
using Access = ContactNameResolver::AccessStatus;

ContactRecord person(std::string name, std::vector<std::string> numbers, std::vector<std::string> addresses = {},
                     std::optional<Bytes> photo = std::nullopt) {
    ContactRecord r;
    r.fullName = std::move(name);
    r.phoneNumbers = std::move(numbers);
    r.emailAddresses = std::move(addresses);
    r.thumbnailImageData = std::move(photo);
    return r;
}

class ContactNameResolverTest : public ::testing::Test {
protected:
    ContactNameResolverTest() { store->setAuthorizationStatus(ContactsAuthorizationStatus::authorized); }

    std::optional<ResolvedContact> resolve(const std::string& handle, bool search = false) {
        auto task = resolver->resolve(handle, search);
        EXPECT_TRUE(loop.runUntil([&] { return task.isFinished(); }));
        return task.result().value_or(std::nullopt);
    }
    std::optional<std::string> nameOf(const std::string& handle, bool search = false) {
        const auto found = resolve(handle, search);
        if (!found) return std::nullopt;
        return found->displayName;
    }

    VirtualRunLoop loop;
    std::shared_ptr<platform::sim::SimContacts> store = std::make_shared<platform::sim::SimContacts>(loop);
    std::unique_ptr<ContactNameResolver> resolver = std::make_unique<ContactNameResolver>(store);
};

TEST_F(ContactNameResolverTest, TargetedReadsComeFirstAndTheCacheAnswersWithoutAskingAgain) {
    store->addContact(person("Ann Lee", { "+1 (555) 010-0100" }, { "Ann@Example.org" }, Bytes { 1, 2 }));
    store->addContact(person("Bo", { "555 010 0200" }));
    store->addContact(person("Cy", { "555 010 0300" }, { "cy@example.org" }));
    EXPECT_EQ(resolve("ann@example.org"), (ResolvedContact { "Ann Lee", Bytes { 1, 2 } }));
    EXPECT_EQ(store->targetedReadCount(), 1);
    EXPECT_EQ(store->enumerationCount(), 0);
    // Her number was cached with her address: no read, and no access check either.
    store->setAuthorizationStatus(ContactsAuthorizationStatus::denied);
    EXPECT_EQ(nameOf("tel:+15550100100"), "Ann Lee");
    EXPECT_EQ(store->targetedReadCount(), 1);
    EXPECT_EQ(resolver->accessStatus.get(), Access::allowed);
    // Not granted: nothing, and no miss is kept.
    EXPECT_EQ(nameOf("555 010 0200"), std::nullopt);
    EXPECT_EQ(resolver->accessStatus.get(), Access::denied);
    store->setAuthorizationStatus(ContactsAuthorizationStatus::authorized);
    EXPECT_EQ(nameOf("555 010 0200"), "Bo");
    // The first identity that resolves ends the lookup.
    const int reads = store->targetedReadCount();
    EXPECT_EQ(nameOf("Cy <cy@example.org> or 555 010 0300", true), "Cy");
    EXPECT_EQ(store->targetedReadCount(), reads + 1);
    // No identity and no text search: nothing, before any request.
    store->setAuthorizationStatus(ContactsAuthorizationStatus::notDetermined);
    EXPECT_EQ(nameOf("Ann Lee"), std::nullopt);
    EXPECT_EQ(store->requestCount(), 0);
}

TEST_F(ContactNameResolverTest, SharedNumbersAreAmbiguousAndDuplicateCardsAreNot) {
    store->addContact(person("Ann", { "+1 555 010 0111", "555 010 0001" }));
    store->addContact(person("Bo", { "555 010 0111", "555 010 0002" }));
    store->addContact(person("Cy", { "555 010 0333" }, {}, Bytes { 7 }));
    store->addContact(person("Cy", { "(555) 010-0333" }, {}, Bytes { 7 }));
    store->addContact(person(" ", { "555 010 0444" }));

    EXPECT_EQ(nameOf("5550100111"), std::nullopt);
    EXPECT_EQ(store->enumerationCount(), 1);
    const int reads = store->targetedReadCount();
    EXPECT_EQ(nameOf("5550100111"), std::nullopt);  // a miss now
    EXPECT_EQ(store->targetedReadCount(), reads);
    EXPECT_EQ(nameOf("555 010 0001"), "Ann");
    EXPECT_EQ(nameOf("555 010 0002"), "Bo");
    // All eleven digits are only Ann's.
    EXPECT_EQ(nameOf("+15550100111"), "Ann");
    // Two unlinked cards of one person: the read is ambiguous, the index is not.
    EXPECT_EQ(resolve("555 010 0333"), (ResolvedContact { "Cy", Bytes { 7 } }));
    // A card without any name is never an answer.
    EXPECT_EQ(nameOf("555 010 0444"), std::nullopt);
    EXPECT_EQ(store->enumerationCount(), 1);
}

TEST_F(ContactNameResolverTest, MissesLastUntilTheStoreChanges) {
    EXPECT_EQ(nameOf("555 010 0500"), std::nullopt);
    store->addContact(person("Dee", { "555 010 0500" }));
    EXPECT_EQ(nameOf("555 010 0500"), std::nullopt);
    EXPECT_EQ(store->targetedReadCount(), 1);
    EXPECT_TRUE(resolver->hasContactIndex());
    store->postChange();
    loop.runUntilIdle();
    EXPECT_FALSE(resolver->hasContactIndex());
    EXPECT_EQ(nameOf("555 010 0500"), "Dee");
}

TEST_F(ContactNameResolverTest, AChangeDuringTheIndexBuildDropsItAndTheWaitingLookupsAnswerNothing) {
    store->addContact(person("Eve", { "555 010 0600" }));
    store->holdEnumerations();
    auto first = resolver->resolve("555 010 0700", false);
    auto second = resolver->resolve("555 010 0800", false);
    ASSERT_TRUE(loop.runUntil([&] { return store->targetedReadCount() == 2 && store->enumerationCount() == 1; }));
    store->postChange();
    loop.runUntilIdle();
    store->releaseEnumerations();
    ASSERT_TRUE(loop.runUntil([&] { return first.isFinished() && second.isFinished(); }));
    EXPECT_EQ(*first.result(), std::nullopt);
    EXPECT_EQ(*second.result(), std::nullopt);
    EXPECT_EQ(resolver->accessStatus.get(), Access::failed);
    EXPECT_FALSE(resolver->hasContactIndex());
    // The next lookup builds again, and the one that failed kept no miss.
    EXPECT_EQ(nameOf("555 010 0700"), std::nullopt);
    EXPECT_EQ(store->enumerationCount(), 2);
    EXPECT_TRUE(resolver->hasContactIndex());
    EXPECT_EQ(nameOf("555 010 0600"), "Eve");
}

TEST_F(ContactNameResolverTest, ConcurrentLookupsShareOnePromptAndTheYieldEnds) {
    store->setAuthorizationStatus(ContactsAuthorizationStatus::notDetermined);
    store->answerRequests(true, std::nullopt, 2.0);
    store->addContact(person("Fay", { "555 010 0900" }));
    resolver = std::make_unique<ContactNameResolver>(store);
    EXPECT_EQ(resolver->accessStatus.get(), Access::notDetermined);
    auto first = resolver->resolve("555 010 0900", false);
    auto second = resolver->resolve("555 010 0901", false);
    loop.advance(1.0);
    EXPECT_EQ(resolver->accessStatus.get(), Access::requesting);
    EXPECT_TRUE(SystemPromptYield::shared().isYielding.get());
    EXPECT_EQ(store->requestCount(), 1);
    loop.advance(1.5);
    ASSERT_TRUE(loop.runUntil([&] { return first.isFinished() && second.isFinished(); }));
    EXPECT_EQ(store->requestCount(), 1);
    EXPECT_EQ(resolver->accessStatus.get(), Access::allowed);
    EXPECT_EQ(first.result()->value().displayName, "Fay");
    EXPECT_EQ(*second.result(), std::nullopt);
    loop.advance(SystemPromptYield::pollingInterval);
    EXPECT_FALSE(SystemPromptYield::shared().isYielding.get());
}

TEST_F(ContactNameResolverTest, LookupsByName) {
    store->addContact(person("Gus Hale", { "555 010 1000" }, { "gus@example.org" }));
    store->addContact(person("Ida Moss", { "555 010 1100" }));
    store->addContact(person("Ida Moss", { "555 010 1200" }));
    // No name in the text: nothing, before any request.
    store->setAuthorizationStatus(ContactsAuthorizationStatus::notDetermined);
    EXPECT_EQ(nameOf("\U0001F600 Gus", true), std::nullopt);
    EXPECT_EQ(store->requestCount(), 0);
    store->setAuthorizationStatus(ContactsAuthorizationStatus::authorized);

    EXPECT_EQ(nameOf("  \u200eGUS   HALE ", true), "Gus Hale");
    const int reads = store->targetedReadCount();
    // Cached under the name and the card's number and address.
    EXPECT_EQ(nameOf("Gus   Hale", true), "Gus Hale");
    EXPECT_EQ(nameOf("5550101000"), "Gus Hale");
    EXPECT_EQ(nameOf("mailto:GUS@example.org"), "Gus Hale");
    EXPECT_EQ(store->targetedReadCount(), reads);
    // A name two people share is a miss, asked once.
    EXPECT_EQ(nameOf("Ida Moss", true), std::nullopt);
    EXPECT_EQ(nameOf("Ida Moss", true), std::nullopt);
    EXPECT_EQ(store->targetedReadCount(), reads + 1);
    // Without text search a name is never looked up.
    EXPECT_EQ(nameOf("Gus Hale", false), std::nullopt);
}

TEST_F(ContactNameResolverTest, AFailingReadMarksTheAccessFailedAndWarmUpBuildsTheIndex) {
    store->failReads(Error("test", 1, "unreadable"));
    EXPECT_EQ(nameOf("555 010 1300"), std::nullopt);
    EXPECT_EQ(resolver->accessStatus.get(), Access::failed);
    auto warming = resolver->warmUp();
    ASSERT_TRUE(loop.runUntil([&] { return warming.isFinished(); }));
    EXPECT_FALSE(resolver->hasContactIndex());
    EXPECT_EQ(resolver->accessStatus.get(), Access::allowed);  // warm-up ignores a failed build
    store->failReads(std::nullopt);
    store->addContact(person("Jo", { "555 010 1300" }));
    auto again = resolver->warmUp();
    ASSERT_TRUE(loop.runUntil([&] { return again.isFinished(); }));
    EXPECT_TRUE(resolver->hasContactIndex());
    const int reads = store->targetedReadCount();
    EXPECT_EQ(nameOf("555 010 1300"), "Jo");  // from the primed cache
    EXPECT_EQ(store->targetedReadCount(), reads);
}

}
}
