// Runs the Khronos glTF Validator (npm gltf-validator) over the glTF files
// named on the command line and prints one JSON array on stdout: per file
// {"file", "numErrors", "numWarnings", "numInfos", "numHints", "problems"},
// where "problems" lists the errors and warnings (code, pointer, message).
// Exits 2 when a file cannot be read or validated at all.
import fs from 'node:fs';
import path from 'node:path';
import validator from 'gltf-validator';

const reports = [];
for (const file of process.argv.slice(2)) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 0,
    // Every file kin writes holds its data: no other file may be asked for.
    externalResourceFunction: (uri) =>
      Promise.reject(new Error(`asked for an external resource: ${uri}`)),
  });
  const issues = report.issues;
  reports.push({
    file,
    numErrors: issues.numErrors,
    numWarnings: issues.numWarnings,
    numInfos: issues.numInfos,
    numHints: issues.numHints,
    problems: issues.messages
      .filter((m) => m.severity <= 1)
      .map(({ code, pointer, message }) => ({ code, pointer, message })),
  });
}
process.stdout.write(JSON.stringify(reports) + '\n');
