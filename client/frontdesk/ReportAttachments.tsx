import { useRef, type Dispatch, type SetStateAction } from 'react';
import { Camera, FileText, Image, Upload, X } from 'lucide-react';
import { fileSizeLabel, REPORT_TYPES } from './registration';
import { secondaryButtonClass } from '../core/ui';

/**
 * "Choose Files" and "Take Photo" append to the list; a file picked twice is
 * listed twice. With `photoPickerPerClick` the camera picker is made afresh on
 * each click instead of kept on the page.
 */
export function ReportAttachments({
  files,
  onChange,
  photoPickerPerClick = false,
}: {
  files: File[];
  onChange: Dispatch<SetStateAction<File[]>>;
  photoPickerPerClick?: boolean;
}) {
  const choose = useRef<HTMLInputElement>(null);
  const camera = useRef<HTMLInputElement>(null);

  const add = (picked: FileList | null) => {
    if (!picked || picked.length === 0) return;
    const added = Array.from(picked);
    onChange((list) => [...list, ...added]);
  };

  const takePhoto = () => {
    if (!photoPickerPerClick) {
      camera.current?.click();
      return;
    }
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = 'image/*';
    input.setAttribute('capture', 'environment');
    input.addEventListener('change', () => add(input.files), { once: true });
    input.click();
  };

  return (
    <div className="space-y-2">
      <p className="text-sm font-medium text-foreground">Upload Reports (Optional)</p>
      <p className="text-xs text-muted-foreground">Blood reports, X-rays, or other documents (JPEG, PNG, PDF, max 10MB each)</p>
      <div className="flex flex-wrap gap-2">
        <button type="button" onClick={() => choose.current?.click()} className={secondaryButtonClass}>
          <Upload className="h-4 w-4" aria-hidden="true" />
          Choose Files
        </button>
        <button type="button" onClick={takePhoto} className={secondaryButtonClass}>
          <Camera className="h-4 w-4" aria-hidden="true" />
          Take Photo
        </button>
      </div>
      <input
        ref={choose}
        type="file"
        multiple
        accept={REPORT_TYPES}
        className="hidden"
        data-testid="report-files"
        aria-label="Choose Files"
        onChange={(e) => {
          add(e.target.files);
          e.target.value = '';
        }}
      />
      {!photoPickerPerClick && (
        <input
          ref={camera}
          type="file"
          accept="image/*"
          capture="environment"
          className="hidden"
          aria-label="Take Photo"
          onChange={(e) => {
            add(e.target.files);
            e.target.value = '';
          }}
        />
      )}
      {files.length > 0 && (
        <ul className="space-y-1.5" aria-label="Reports to upload">
          {files.map((file, index) => (
            <li key={index} className="flex items-center gap-2.5 rounded-lg border bg-white px-3 py-2 text-sm">
              {file.type.startsWith('image/') ? (
                <Image className="h-4 w-4 shrink-0 text-medical-blue" aria-hidden="true" />
              ) : (
                <FileText className="h-4 w-4 shrink-0 text-destructive" aria-hidden="true" />
              )}
              <span className="min-w-0 flex-1 truncate text-foreground">{file.name}</span>
              <span className="shrink-0 tabular-nums text-muted-foreground">{fileSizeLabel(file.size)}</span>
              <button
                type="button"
                onClick={() => onChange((list) => list.filter((_, i) => i !== index))}
                aria-label={`Remove ${file.name}`}
                className="rounded p-1 text-muted-foreground hover:bg-muted hover:text-foreground"
              >
                <X className="h-4 w-4" aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
