import { base } from "./dep.mjs";
export const answer = base + 2;
