// Starts reading the startup file when the page's script starts to run: main.js imports
// this module first, so the native side answers while the editor's code is still being
// run, and the first editor can be built with the file's text as soon as it is ready.
import { invoke } from './native.js';
import { readStartupFile } from './startup-file.js';
import { markStage } from './startup-timing.js';

markStage('script-start');

export const startupFile = readStartupFile(invoke);
