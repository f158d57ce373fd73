/*
 * Holds the fetched update list text and whether its read finished whole.
 */
#include "app/UpdateList.h"

#include "app/UpdateServer.h"
#include "platform/frame/HttpRead.h"

text::Text UpdateListText;
bool UpdateListWhole = false;

void FetchUpdateList() {
  UpdateListText = text::BytesToText(frame::HttpRead(UpdateListAddress(), &UpdateListWhole));
}
