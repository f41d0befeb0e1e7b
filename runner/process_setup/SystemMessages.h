#pragma once

// The system's own messages (strerror, dlerror) are values this layer
// reports, and the interfaces word around them; they come in one
// language whatever the user's locale, as the command line's English does.
// To be called once the application object has read the locale: it sets
// every category from the environment, messages included.
void systemMessagesInEnglish();
