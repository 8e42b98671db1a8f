// Routes Qt's own messages into the logging library on the channel "qt".
#pragma once

void installQtLogHandler();
