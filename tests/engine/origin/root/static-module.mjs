import { answer } from "./module.mjs";
window.staticModuleAnswer = answer;
