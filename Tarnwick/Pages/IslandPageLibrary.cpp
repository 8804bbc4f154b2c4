#include "Tarnwick/Pages/IslandPageLibrary.hpp"

namespace tarnwick {

void toJson(JsonWriter& w, const IslandPageLibrary& library) {
    w.beginObject();
    w.member("pages", library.pages);
    w.member("defaultPageID", library.defaultPageID);
    w.member("nextPageID", library.nextPageID);
    w.member("deletedBuiltInPageIDs", std::vector<int>(library.deletedBuiltInPageIDs.begin(),
                                                       library.deletedBuiltInPageIDs.end()));
    w.member("hasExplicitPageSections", library.hasExplicitPageSections);
    w.endObject();
}

}
