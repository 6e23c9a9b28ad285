// Cabinet's page runtime. The web-process extension joins every file of this
// folder in name order into the body of one function, `(init, native)`, and
// calls it in each frame of the app origin before any page script runs.
//
// init (a fresh object per frame, never stored on a global):
//   init.secret        string: the shell instance's secret, sent with every message
//   init.realm         string: this frame's realm, new on every install
//   init.handler       string: name of the script message handler to post to
//   init.mainFrame     boolean: true in the top-level frame
//   init.services      [{name, methods: [{name, returnType: "promise"|"callback"}]}]
// native (the extension's functions):
//   native.print(text) writes one line to the shell's standard output
//   native.upload(text, strings, onRefused) sends a call with its long strings
//     beside the text; false when it sent nothing
// The body returns the receiver the extension calls with answers and events:
//   receive(itemsJsonText, bodies), bodies[i] the long strings of item i.
"use strict";
const secret = init.secret;
const realm = init.realm;
const isMainFrame = init.mainFrame === true;
const messageHandler = window.webkit.messageHandlers[init.handler];
const postToHost = messageHandler.postMessage.bind(messageHandler);
const jsonStringify = JSON.stringify;
const jsonParse = JSON.parse;
const print = native.print;
const upload = typeof native.upload === "function" ? native.upload : null;
