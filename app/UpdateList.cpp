#include "app/UpdateList.h"

#include "app/UpdateServer.h"
#include "platform/frame/HttpRead.h"

frame::Text UpdateListText;
bool UpdateListWhole = false;

void FetchUpdateList() {
  UpdateListText = frame::BytesToText(frame::HttpRead(UpdateListAddress(), &UpdateListWhole));
}
